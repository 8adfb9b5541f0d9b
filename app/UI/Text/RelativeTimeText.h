#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// A moment as words relative to another ("2 minutes ago", "yesterday",
// "in 3 hours", "now"): the largest whole calendar unit that separates the
// two, in the locale's long style with named forms where the locale has them.
namespace RelativeTimeText {

QString text(const QDateTime &date, const QDateTime &reference = QDateTime::currentDateTime(),
    const QLocale &locale = QLocale());

} // namespace RelativeTimeText
