#pragma once

#include "Documents/FeedbackBrief.h"
#include "Library/Session.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CaptureCoordinator;
class QFileSystemWatcher;
class QTimer;

// The request.md of the review brief on screen: the working text, the text
// the file holds as last seen (read, written, or offered and kept over), the
// inline editing mode and the one-line status. Edits live only here until saved. The file is watched: a
// brief rebuilt on disk (the AI pass ends, a tool rewrites it) is shown at
// once, or, while there are unsaved edits, offered beside them until the user
// chooses. A save never replaces a file that changed since it was read
// without asking first.
class ReviewBriefRequest : public QObject
{
    Q_OBJECT

public:
    static constexpr auto missingPlaceholder
        = "_No Review Brief draft yet. Stop the review capture to generate one._";
    static constexpr auto notFoundMessage = "request.md not found";
    static constexpr auto unreadableMessage = "request.md cannot be read";

    explicit ReviewBriefRequest(QObject *parent = nullptr);

    // Asked before a save replaces a request.md that changed on disk since it
    // was read; true to replace it. Without one such a save is refused.
    using OverwriteQuestion = std::function<bool(const QString &path)>;
    void setOverwriteQuestion(OverwriteQuestion question) { m_overwriteQuestion = std::move(question); }

    // Takes the recording without reading its file (reload() does).
    void setSession(const Session &session);
    const Session &session() const { return m_session; }
    QString filePath() const;

    const QString &text() const { return m_text; }
    const QString &savedText() const { return m_savedText; }
    const QString &selectedText() const { return m_selectedText; }
    // The text on screen is not what the file holds ("Saved" shows otherwise).
    bool hasUnsavedEdits() const { return m_text != m_savedText; }
    bool isFileAvailable() const { return m_fileAvailable; }
    bool isEditing() const { return m_editing; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    // A brief newer than the one the edits began from is on disk, and the
    // user has not yet chosen between them.
    bool hasNewerOnDisk() const { return m_newerOnDisk.has_value(); }
    bool statusIsError() const { return m_statusIsError; }
    // Counts the statuses set: the same words set again are a new outcome.
    quint64 statusSerial() const { return m_statusSerial; }

    // From the inline editor.
    void setText(const QString &text);
    void setSelectedText(const QString &text);
    void setEditing(bool editing);
    void toggleEditing() { setEditing(!m_editing); }
    void setStatus(const QString &message, bool isError);
    // request.md and context.json could not be written (both stay as they
    // were): shown as the status, and told to whoever announces it.
    void reportWriteFailure(const QString &message);

    // Reads request.md; a missing, unreadable or non-UTF-8 file, or one that is
    // not a regular file, gives the placeholder and a status that says which.
    void reload();
    void save();
    // True when nothing needed saving or the save succeeded.
    bool saveIfNeeded();
    // Drops the edits and shows what request.md holds now, read again.
    void revert();
    // request.md was rebuilt from the evidence by someone else: the rebuilt
    // text becomes the saved one, and replaces the working text unless it
    // holds edits, which then stay as unsaved.
    void adoptRebuiltFile();
    // Looks at request.md now: a changed file replaces the text on screen, or
    // is offered when the text holds unsaved edits.
    void followDisk();
    // The user's choice about the newer brief: show it (the unsaved edits are
    // dropped), or keep editing over it (the edits are then unsaved against
    // the newer text, and a save still asks before replacing it).
    void showNewerFromDisk();
    void keepEditsOverNewer();
    // Edits kept from an earlier run come back as unsaved edits, in the editor.
    void restoreEdits(const QString &text);
    // Saves pending edits, asks the coordinator to build a missing brief and
    // reloads; "Review Brief generated" only when it built one.
    void retry(CaptureCoordinator &coordinator);

signals:
    // The working text changed by something other than setText (load, revert).
    void textReplaced();
    // Anything else the section shows: mode, availability, status, dirtiness.
    void stateChanged();
    // request.md was written with the working text.
    void saved();
    // A write of request.md and context.json failed; `message` says why.
    void writeFailed(const QString &message);

private:
    void clearStatus();
    void watch();
    // The text read and its fingerprint become the saved state and the text on screen.
    void takeFromDisk(const QString &text, const QString &fingerprint);
    // The text just read from request.md is where edits begin: it and the brief
    // context.json gives for it are what a save of the edits is described by.
    void beginEditsFrom(const QString &text);

    Session m_session;
    QString m_text;
    QString m_savedText;
    QString m_selectedText;
    bool m_fileAvailable = false;
    // Why the file is not available: not found, or cannot be read.
    QString m_unavailableMessage = QString::fromLatin1(notFoundMessage);
    bool m_editing = false;
    std::optional<QString> m_statusMessage;
    bool m_statusIsError = false;
    quint64 m_statusSerial = 0;
    OverwriteQuestion m_overwriteQuestion;
    // request.md as it was when last read or written here.
    QString m_diskFingerprint;
    // A newer file's text and fingerprint, waiting for the user's choice.
    std::optional<QString> m_newerOnDisk;
    QString m_newerFingerprint;
    // A newer file the user chose to keep editing over: not offered again.
    QString m_declinedFingerprint;
    // The text the edits began from and the brief context.json gave for it.
    QString m_baseText;
    std::optional<FeedbackBrief> m_baseBrief;
    // That text was itself saved with edits by hand.
    bool m_baseEdited = false;
    QFileSystemWatcher *m_watcher;
    QTimer *m_followTimer;
};
