#include "UI/Editors/ReviewBriefRequest.h"

#include "Capture/CaptureCoordinator.h"
#include "Session/RecordFile.h"
#include "Session/TandrelError.h"
#include "UI/Editors/CaptureRetryPresentation.h"

ReviewBriefRequest::ReviewBriefRequest(QObject *parent)
    : QObject(parent)
{
}

void ReviewBriefRequest::setSession(const Session &session)
{
    m_session = session;
}

QString ReviewBriefRequest::filePath() const
{
    return m_session.filePath(QStringLiteral("request.md"));
}

void ReviewBriefRequest::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit stateChanged();
}

void ReviewBriefRequest::setSelectedText(const QString &text)
{
    m_selectedText = text;
}

void ReviewBriefRequest::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    emit stateChanged();
}

void ReviewBriefRequest::setStatus(const QString &message, bool isError)
{
    m_statusMessage = message;
    m_statusIsError = isError;
    emit stateChanged();
}

void ReviewBriefRequest::clearStatus()
{
    m_statusMessage.reset();
    m_statusIsError = false;
}

void ReviewBriefRequest::reload()
{
    const std::optional<QString> loaded = RecordFile::readUtf8(filePath());
    if (loaded) {
        m_text = *loaded;
        m_savedText = *loaded;
        m_fileAvailable = true;
        clearStatus();
    } else {
        m_text = QString::fromLatin1(missingPlaceholder);
        m_savedText = m_text;
        m_fileAvailable = false;
        m_statusMessage = QString::fromLatin1(notFoundMessage);
        m_statusIsError = true;
    }
    m_selectedText.clear();
    emit textReplaced();
    emit stateChanged();
}

void ReviewBriefRequest::save()
{
    if (!m_fileAvailable) {
        setStatus(QString::fromLatin1(notFoundMessage), true);
        return;
    }
    try {
        RecordFile::writeText(filePath(), m_text);
    } catch (const TandrelError &error) {
        setStatus(QStringLiteral("Couldn't save: ") + error.description(), true);
        return;
    }
    m_savedText = m_text;
    setStatus(QStringLiteral("Saved request.md"), false);
}

bool ReviewBriefRequest::saveIfNeeded()
{
    if (!m_fileAvailable) {
        setStatus(QString::fromLatin1(notFoundMessage), true);
        return false;
    }
    if (!hasUnsavedEdits())
        return true;
    save();
    return !hasUnsavedEdits() && !m_statusIsError;
}

void ReviewBriefRequest::revert()
{
    m_text = m_savedText;
    m_selectedText.clear();
    m_statusMessage = QStringLiteral("Reverted edits");
    m_statusIsError = false;
    emit textReplaced();
    emit stateChanged();
}

void ReviewBriefRequest::adoptRebuiltFile()
{
    const std::optional<QString> rebuilt = RecordFile::readUtf8(filePath());
    if (!rebuilt) {
        // Nothing readable to adopt; edits in progress are kept as they are.
        if (!hasUnsavedEdits())
            reload();
        return;
    }
    const bool edited = hasUnsavedEdits();
    m_savedText = *rebuilt;
    m_fileAvailable = true;
    if (!edited) {
        m_text = *rebuilt;
        emit textReplaced();
    }
    emit stateChanged();
}

void ReviewBriefRequest::retry(CaptureCoordinator &coordinator)
{
    if (m_fileAvailable && !saveIfNeeded())
        return;
    if (coordinator.retryFeedbackGeneration(m_session)) {
        reload();
        // The coordinator does not read the file it found; only a readable one
        // counts as generated.
        if (m_fileAvailable)
            setStatus(QStringLiteral("Review Brief generated"), false);
        return;
    }
    const auto state = CaptureRetryPresentation::reviewBriefState(
        coordinator.lastOutputFailure(), m_session, m_fileAvailable);
    setStatus(state.message, true);
}
