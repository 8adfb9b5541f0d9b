#include "Library/SOPRecoveryFileName.h"

namespace SOPRecoveryFileName {

QString escapedSessionID(const QString &sessionID)
{
    static const char hexDigits[] = "0123456789ABCDEF";
    const QByteArray bytes = sessionID.toUtf8();
    QString escaped;
    escaped.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_';
        if (kept) {
            escaped += QLatin1Char(static_cast<char>(byte));
        } else {
            escaped += QLatin1Char('%');
            escaped += QLatin1Char(hexDigits[byte >> 4]);
            escaped += QLatin1Char(hexDigits[byte & 0x0F]);
        }
    }
    return escaped;
}

QString forSession(const QString &sessionID)
{
    return escapedSessionID(sessionID) + QStringLiteral(".sop-recovery.json");
}

} // namespace SOPRecoveryFileName
