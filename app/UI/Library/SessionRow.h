#pragma once

#include "Library/Session.h"

#include <QDateTime>
#include <QString>

// What a recording's row shows under its name: "Media archived" when the
// offload receipt is in its folder, else its id when it has a name, else how
// long ago it was recorded.
namespace SessionRow {

enum class SecondLine { archived, id, relativeDate };
SecondLine secondLineKind(const Session &session);
// "just now", "5 minutes ago", "3 hours ago", "2 days ago", then the date.
QString relativeDate(const QDateTime &date, const QDateTime &now);

} // namespace SessionRow
