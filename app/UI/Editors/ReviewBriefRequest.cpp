#include "UI/Editors/ReviewBriefRequest.h"

#include "Capture/CaptureCoordinator.h"
#include "Core/FileFingerprint.h"
#include "Core/RecordFile.h"
#include "Core/ShownFile.h"
#include "Documents/CutShortNotice.h"
#include "Documents/FeedbackDocBuilder.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// Writers replace request.md by renaming a new file over it: a burst of
// folder events is one look at the file.
constexpr int kFollowDelayMs = 150;

} // namespace

ReviewBriefRequest::ReviewBriefRequest(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_followTimer(new QTimer(this))
{
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(kFollowDelayMs);
    connect(m_followTimer, &QTimer::timeout, this, &ReviewBriefRequest::followDisk);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_followTimer, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_followTimer, qOverload<>(&QTimer::start));
}

void ReviewBriefRequest::setSession(const Session &session)
{
    const bool moved = session.folder != m_session.folder;
    m_session = session;
    if (moved) {
        m_newerOnDisk.reset();
        m_declinedFingerprint.clear();
    }
    watch();
}

// The folder catches a file renamed into place; the file, writes in place.
// A watch on a replaced file ends with it, so it is set again each time.
void ReviewBriefRequest::watch()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_session.folder.isEmpty() || !QFileInfo(m_session.folder).isDir())
        return;
    m_watcher->addPath(m_session.folder);
    if (QFileInfo::exists(filePath()))
        m_watcher->addPath(filePath());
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
    ++m_statusSerial;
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
    // Taken before the read: a write in between makes the next save ask, never pass.
    m_diskFingerprint = FileFingerprint::of(filePath());
    m_newerOnDisk.reset();
    const ShownFile::Text loaded = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes);
    if (loaded.text) {
        m_text = *loaded.text;
        m_savedText = *loaded.text;
        m_fileAvailable = true;
        beginEditsFrom(*loaded.text);
        clearStatus();
    } else {
        m_text = QString::fromLatin1(missingPlaceholder);
        m_savedText = m_text;
        m_fileAvailable = false;
        m_unavailableMessage = QString::fromLatin1(
            loaded.failure == ShownFile::Failure::missing ? notFoundMessage : unreadableMessage);
        ++m_statusSerial;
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
    if (FileFingerprint::writtenSince(m_diskFingerprint, FileFingerprint::of(filePath()))
        && !(m_overwriteQuestion && m_overwriteQuestion(filePath()))) {
        setStatus(QStringLiteral("Not saved: request.md changed on disk since it was read"), true);
        return;
    }
    const QByteArray bytes = m_text.toUtf8();
    // Whatever the file held when the save asked to replace it (a newer AI
    // brief kept over, say), request.md is now the edited text: context.json
    // gives the brief those edits began from, not the one they replaced, and
    // both files are written together or neither is.
    if (const std::optional<QString> notWritten = FeedbackDocBuilder::saveRequest(
            m_session, bytes, m_baseBrief, m_baseEdited || m_text != m_baseText)) {
        reportWriteFailure(QStringLiteral("Couldn't save: ") + *notWritten
            + QStringLiteral(". request.md and context.json were left as they were."));
        return;
    }
    m_diskFingerprint = FileFingerprint::ofBytes(bytes);
    m_newerOnDisk.reset();
    m_declinedFingerprint.clear();
    m_savedText = m_text;
    watch();
    emit saved();
    if (CutShortNotice::reason(m_session) && CutShortNotice::mayBeHiddenByHtml(m_text)) {
        setStatus(QStringLiteral("Saved request.md. Its own HTML may hide the note that this capture was cut "
                                 "short from readers that show HTML; the note is in the file."),
            false);
        return;
    }
    setStatus(QStringLiteral("Saved request.md"), false);
}

void ReviewBriefRequest::reportWriteFailure(const QString &message)
{
    setStatus(message, true);
    emit writeFailed(message);
}

void ReviewBriefRequest::beginEditsFrom(const QString &text)
{
    m_baseText = text;
    const std::optional<FeedbackContext> context = FeedbackDocBuilder::readContext(m_session);
    m_baseBrief = context ? context->brief : std::nullopt;
    m_baseEdited = context && context->requestSource.has_value();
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
    // Back to what the file holds now, read again: a brief written since the
    // edits began (kept over or not yet offered) is the one shown and saved over.
    m_declinedFingerprint.clear();
    reload();
    if (m_fileAvailable)
        setStatus(QStringLiteral("Reverted edits"), false);
}

void ReviewBriefRequest::adoptRebuiltFile()
{
    m_diskFingerprint = FileFingerprint::of(filePath());
    m_newerOnDisk.reset();
    m_declinedFingerprint.clear();
    watch();
    const std::optional<QString> rebuilt
        = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes).text;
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
        beginEditsFrom(*rebuilt);
        emit textReplaced();
    }
    emit stateChanged();
}

void ReviewBriefRequest::followDisk()
{
    watch();
    const QString fingerprint = FileFingerprint::of(filePath());
    if (fingerprint == m_diskFingerprint && !m_declinedFingerprint.isEmpty() && !m_newerOnDisk) {
        // Put back as it was when the edits began, after they were kept over a
        // newer one: that is what the file holds again.
        if (const std::optional<QString> text
            = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes).text) {
            m_savedText = *text;
            m_declinedFingerprint.clear();
            emit stateChanged();
        }
        return;
    }
    if (fingerprint == m_diskFingerprint || fingerprint == m_declinedFingerprint
        || (m_newerOnDisk && fingerprint == m_newerFingerprint))
        return;
    const ShownFile::Text loaded = ShownFile::readUtf8(filePath(), RecordFile::largestRecordBytes);
    if (!loaded.text) {
        // Gone or unreadable: shown as such, unless that would drop edits;
        // then a save tells what is wrong with the file.
        if (!hasUnsavedEdits())
            reload();
        return;
    }
    if (!hasUnsavedEdits()) {
        takeFromDisk(*loaded.text, fingerprint);
        return;
    }
    if (*loaded.text == m_savedText && m_declinedFingerprint.isEmpty()) {
        // Written again with the same text: the edits still begin from it.
        m_diskFingerprint = fingerprint;
        m_newerOnDisk.reset();
        emit stateChanged();
        return;
    }
    m_newerOnDisk = *loaded.text;
    m_newerFingerprint = fingerprint;
    emit stateChanged();
}

void ReviewBriefRequest::takeFromDisk(const QString &text, const QString &fingerprint)
{
    m_diskFingerprint = fingerprint;
    m_newerOnDisk.reset();
    m_text = text;
    m_savedText = text;
    m_fileAvailable = true;
    beginEditsFrom(text);
    m_selectedText.clear();
    ++m_statusSerial;
    m_statusMessage = QStringLiteral("Showing the newer request.md from disk");
    m_statusIsError = false;
    emit textReplaced();
    emit stateChanged();
}

void ReviewBriefRequest::showNewerFromDisk()
{
    if (!m_newerOnDisk)
        return;
    takeFromDisk(*std::exchange(m_newerOnDisk, std::nullopt), m_newerFingerprint);
}

void ReviewBriefRequest::keepEditsOverNewer()
{
    if (!m_newerOnDisk)
        return;
    // The newer text is what the file holds, so the edits are unsaved against
    // it; the fingerprint the edits began from stays, so a save still asks.
    m_declinedFingerprint = m_newerFingerprint;
    m_savedText = *std::exchange(m_newerOnDisk, std::nullopt);
    ++m_statusSerial;
    m_statusMessage
        = QStringLiteral("Kept your edits; saving will ask before replacing the newer request.md");
    m_statusIsError = false;
    emit stateChanged();
}

void ReviewBriefRequest::restoreEdits(const QString &text)
{
    m_text = text;
    m_selectedText.clear();
    m_editing = true;
    ++m_statusSerial;
    m_statusMessage = QStringLiteral("Restored your kept edits; they are not saved yet");
    m_statusIsError = false;
    emit textReplaced();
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
