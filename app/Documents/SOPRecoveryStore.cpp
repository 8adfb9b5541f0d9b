#include "Documents/SOPRecoveryStore.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStoreError.h"
#include "Library/SOPRecoveryFileName.h"

#include <QDir>
#include <QFile>

#include <cmath>

SOPRecoveryStore::SOPRecoveryStore(
    QString root, SOPRecoveryFileManager fileManager, RemoveItemAction removeItem, WriteDataAction writeData)
    : m_root(std::move(root))
    , m_fileManager(std::move(fileManager))
    , m_removeItem(std::move(removeItem))
    , m_writeData(std::move(writeData))
{
    const SOPRecoveryFileManager fallback = SOPRecoveryFileManager::standard();
    if (!m_fileManager.fileExists)
        m_fileManager.fileExists = fallback.fileExists;
    if (!m_fileManager.createFolder)
        m_fileManager.createFolder = fallback.createFolder;
    if (!m_fileManager.removeItem)
        m_fileManager.removeItem = fallback.removeItem;
    if (!m_removeItem)
        m_removeItem = m_fileManager.removeItem;
    if (!m_writeData)
        m_writeData
            = [](const QByteArray &bytes, const QString &path) { RecordFile::writeAtomically(path, bytes); };
}

SOPRecoveryStore SOPRecoveryStore::atStorageRoot()
{
    return SOPRecoveryStore(QDir(TandrelStorage::root()).filePath(QStringLiteral("recovery/sops")));
}

QString SOPRecoveryStore::fileURL(const QString &sessionID) const
{
    return QDir(m_root).filePath(SOPRecoveryFileName::forSession(sessionID));
}

void SOPRecoveryStore::validate(const SOPRecoveryEnvelope &envelope, const QString &expectedSessionID) const
{
    if (envelope.schema != 1)
        throw SOPRecoveryStoreError::unsupportedSchema(static_cast<int>(envelope.schema));
    if (envelope.sessionID != expectedSessionID)
        throw SOPRecoveryStoreError::envelopeSessionMismatch(expectedSessionID, envelope.sessionID);
    if (envelope.document.sessionID != expectedSessionID)
        throw SOPRecoveryStoreError::documentSessionMismatch(expectedSessionID, envelope.document.sessionID);
    if (!envelope.recoveredAt.isValid() || !std::isfinite(envelope.recoveredAt.toMSecsSinceEpoch() / 1000.0))
        throw SOPRecoveryStoreError::invalidTimestamp();
}

void SOPRecoveryStore::write(
    const SOPDocument &document, const QString &sessionID, const QDateTime &recoveredAt) const
{
    const SOPRecoveryEnvelope envelope { 1, sessionID, recoveredAt, document };
    validate(envelope, sessionID);
    m_fileManager.createFolder(m_root);
    m_writeData(TandrelJson::encodePretty(envelope.toJson()), fileURL(sessionID));
}

std::optional<SOPRecoveryEnvelope> SOPRecoveryStore::readEnvelope(const QString &sessionID) const
{
    const QString path = fileURL(sessionID);
    if (!m_fileManager.fileExists(path))
        return std::nullopt;
    const QByteArray bytes = RecordFile::readChecked(path);
    const std::optional<QJsonObject> object = TandrelJson::decodeObject(bytes);
    if (!object)
        throw TandrelError(QStringLiteral("The recovery file is not a JSON object."));
    SOPRecoveryEnvelope envelope = SOPRecoveryEnvelope::decode(*object);
    validate(envelope, sessionID);
    return envelope;
}

bool SOPRecoveryStore::sameAsStored(const SOPDocument &a, const SOPDocument &b)
{
    return a == b || TandrelJson::encodeLine(a.toJson()) == TandrelJson::encodeLine(b.toJson());
}

SOPRecoveryProtectionResult SOPRecoveryStore::protectCurrentDocument(
    const SOPDocument &document, const QString &sessionID) const
{
    using Kind = SOPRecoveryProtectionResult::Kind;
    const QString path = fileURL(sessionID);
    const auto problem = [&](Kind kind, const QString &message) {
        return SOPRecoveryProtectionResult { kind, std::nullopt, path, message };
    };

    if (m_fileManager.fileExists(path)) {
        std::optional<SOPRecoveryEnvelope> existing;
        try {
            existing = readEnvelope(sessionID);
        } catch (const TandrelError &error) {
            return problem(Kind::invalidExisting, error.description());
        }
        if (!existing)
            return problem(
                Kind::failed, QStringLiteral("Recovery file disappeared before it could be verified."));
        if (sameAsStored(existing->document, document))
            return { Kind::protectedCopy, existing, path, {} };
        return { Kind::conflict, existing, path, {} };
    }

    try {
        write(document, sessionID, QDateTime::currentDateTimeUtc());
    } catch (const TandrelError &error) {
        return problem(Kind::failed, error.description());
    }
    std::optional<SOPRecoveryEnvelope> readBack;
    try {
        readBack = readEnvelope(sessionID);
    } catch (const TandrelError &error) {
        return problem(Kind::failed, error.description());
    }
    if (!readBack || !sameAsStored(readBack->document, document))
        return problem(Kind::failed, QStringLiteral("Recovery did not match the current SOP after writing."));
    return { Kind::protectedCopy, readBack, path, {} };
}

SOPRecoveryReconciliation SOPRecoveryStore::reconcileRecovery(
    const std::optional<SOPDocument> &committed, const QString &sessionID) const
{
    const std::optional<SOPRecoveryEnvelope> envelope = readEnvelope(sessionID);
    if (!envelope)
        return {};
    if (committed) {
        SOPDocument recovered = envelope->document;
        recovered.updatedAt = committed->updatedAt;
        if (sameAsStored(recovered, *committed)) {
            const QString path = fileURL(sessionID);
            if (m_fileManager.fileExists(path)) {
                try {
                    m_removeItem(path);
                } catch (const TandrelError &error) {
                    return { std::nullopt, false, path, error.description() };
                }
            }
            return { std::nullopt, true, std::nullopt, std::nullopt };
        }
    }
    return { envelope, false, std::nullopt, std::nullopt };
}

SOPRecoveryRestoreResult SOPRecoveryStore::restore(
    const SOPRecoveryEnvelope &envelope, const QString &sessionID, const CommitAction &commit) const
{
    validate(envelope, sessionID);
    const SOPDocument saved = commit(envelope.document);
    const QString path = fileURL(sessionID);
    if (m_fileManager.fileExists(path)) {
        try {
            m_removeItem(path);
        } catch (const TandrelError &error) {
            return { saved, path, error.description() };
        }
    }
    return { saved, std::nullopt, std::nullopt };
}

void SOPRecoveryStore::removeRecovery(const QString &sessionID) const
{
    const QString path = fileURL(sessionID);
    if (m_fileManager.fileExists(path))
        m_removeItem(path);
}
