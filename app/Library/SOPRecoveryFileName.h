#pragma once

#include <QString>

// The name of a session's recovery file: the session id's UTF-8 bytes with
// everything but ASCII letters, digits, "-", "." and "_" written as "%XX"
// (upper-case hex, "%" itself included), then ".sop-recovery.json".
// One-to-one, so two sessions never share a file, and no id can climb out
// of the recovery folder ("/" and a bare ".." never survive as such).
namespace SOPRecoveryFileName {

QString escapedSessionID(const QString &sessionID);
QString forSession(const QString &sessionID);

} // namespace SOPRecoveryFileName
