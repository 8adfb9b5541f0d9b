#pragma once

#include "Documents/SOPDocument.h"
#include "Documents/SOPRecoveryEnvelope.h"
#include "Documents/SOPRecoveryFileManager.h"
#include "Documents/SOPRecoveryProtectionResult.h"
#include "Documents/SOPRecoveryReconciliation.h"
#include "Documents/SOPRecoveryRestoreResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Recovery copies of SOP edits that could not be saved, one file per session
// in `root`. A value: copies share the file manager and the actions, and two
// stores with the same root work on the same files. Main thread only.
class SOPRecoveryStore
{
public:
    // Raise TandrelError (FileError) on failure.
    using RemoveItemAction = std::function<void(const QString &path)>;
    using WriteDataAction = std::function<void(const QByteArray &bytes, const QString &path)>;
    using CommitAction = std::function<SOPDocument(const SOPDocument &document)>;

    // Absent actions default to the file manager's removal and an atomic write.
    explicit SOPRecoveryStore(QString root,
        SOPRecoveryFileManager fileManager = SOPRecoveryFileManager::standard(),
        RemoveItemAction removeItem = {}, WriteDataAction writeData = {});

    // The application's store: <storage root>/recovery/sops, default actions.
    static SOPRecoveryStore atStorageRoot();

    const QString &root() const { return m_root; }
    const SOPRecoveryFileManager &fileManager() const { return m_fileManager; }
    void removeItem(const QString &path) const { m_removeItem(path); }

    // <root>/<escaped id>.sop-recovery.json; touches no file.
    QString fileURL(const QString &sessionID) const;

    // Raises SOPRecoveryStoreError: schema, envelope session, document session, timestamp.
    void validate(const SOPRecoveryEnvelope &envelope, const QString &expectedSessionID) const;
    // Replaces any file of the session. Raises.
    void write(const SOPDocument &document, const QString &sessionID, const QDateTime &recoveredAt) const;
    // nullopt when there is no file. Raises for an unreadable or invalid one.
    std::optional<SOPRecoveryEnvelope> readEnvelope(const QString &sessionID) const;

    // Never raises. The first copy kept for a session is never overwritten.
    SOPRecoveryProtectionResult protectCurrentDocument(
        const SOPDocument &document, const QString &sessionID) const;
    // Raises for an unreadable or invalid copy.
    SOPRecoveryReconciliation reconcileRecovery(
        const std::optional<SOPDocument> &committed, const QString &sessionID) const;
    // Commits the envelope's document, then removes the copy. Raises when
    // validation or the commit fails (the copy stays).
    SOPRecoveryRestoreResult restore(
        const SOPRecoveryEnvelope &envelope, const QString &sessionID, const CommitAction &commit) const;
    // Nothing to do without a file. Raises what the removal raises.
    void removeRecovery(const QString &sessionID) const;

    // Equality as the file keeps it: dates to the whole second, which is all
    // the shared encoder writes.
    static bool sameAsStored(const SOPDocument &a, const SOPDocument &b);

private:
    QString m_root;
    SOPRecoveryFileManager m_fileManager;
    RemoveItemAction m_removeItem;
    WriteDataAction m_writeData;
};
