#include "UI/Editors/ReviewBriefRequest.h"

#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Core/ShownFile.h"
#include "Core/TandrelError.h"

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
    const ShownFile::Text loaded = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes);
    if (loaded.text) {
        m_text = *loaded.text;
        m_savedText = *loaded.text;
        m_fileAvailable = true;
        clearStatus();
    } else {
        m_text = QString::fromLatin1(missingPlaceholder);
        m_savedText = m_text;
        m_fileAvailable = false;
        m_unavailableMessage = QString::fromLatin1(
            loaded.failure == ShownFile::Failure::missing ? notFoundMessage : unreadableMessage);
        m_statusMessage = m_unavailableMessage;
        m_statusIsError = true;
    }
    m_selectedText.clear();
    emit textReplaced();
    emit stateChanged();
}

void ReviewBriefRequest::save()
{
    if (!m_fileAvailable) {
        setStatus(m_unavailableMessage, true);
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
        setStatus(m_unavailableMessage, true);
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
    const std::optional<QString> rebuilt = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes).text;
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
        // Built, but only a readable file counts as generated; otherwise the
        // reload said what is wrong with it.
        if (m_fileAvailable)
            setStatus(QStringLiteral("Review Brief generated"), false);
        return;
    }
    const std::optional<CaptureOutputFailure> &failure = coordinator.lastOutputFailure();
    if (failure && failure->session.id == m_session.id && failure->kind == m_session.kind) {
        setStatus(failure->message, true);
        return;
    }
    // Nothing was built because request.md is there: a file this screen
    // cannot show is named as such, a readable one keeps its status.
    if (!m_fileAvailable)
        reload();
}
