#include "Core/FileFingerprint.h"

#include "Core/RecordFile.h"
#include "Core/Sha256.h"
#include "Core/ShownFile.h"

namespace FileFingerprint {
namespace {

const QString kMissing = QStringLiteral("missing");
const QString kUnreadable = QStringLiteral("unreadable");

} // namespace

QString of(const QString &path)
{
    const ShownFile::Read read = ShownFile::read(path, RecordFile::largestRecordBytes);
    if (read.bytes)
        return ofBytes(*read.bytes);
    return read.failure == ShownFile::Failure::missing ? kMissing : kUnreadable;
}

QString ofBytes(const QByteArray &bytes)
{
    return Sha256::hexOf(bytes);
}

bool writtenSince(const QString &whenRead, const QString &now)
{
    return now != whenRead && now != kMissing && now != kUnreadable;
}

} // namespace FileFingerprint
