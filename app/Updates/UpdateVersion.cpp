#include "Updates/UpdateVersion.h"

#include <QStringList>

namespace UpdateVersion {

namespace {

int compareParts(const QStringList &a, const QStringList &b)
{
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString left = i < a.size() ? a[i] : QStringLiteral("0");
        const QString right = i < b.size() ? b[i] : QStringLiteral("0");
        bool leftNumeric = false;
        bool rightNumeric = false;
        const qulonglong leftNumber = left.toULongLong(&leftNumeric);
        const qulonglong rightNumber = right.toULongLong(&rightNumeric);
        if (leftNumeric && rightNumeric) {
            if (leftNumber != rightNumber)
                return leftNumber < rightNumber ? -1 : 1;
            continue;
        }
        // A number sorts after text ("1.0.rc" < "1.0.1").
        if (leftNumeric != rightNumeric)
            return leftNumeric ? 1 : -1;
        const int text = left.compare(right);
        if (text != 0)
            return text < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace

int compare(const QString &a, const QString &b)
{
    const QString left = a.trimmed();
    const QString right = b.trimmed();
    const qsizetype leftDash = left.indexOf(QLatin1Char('-'));
    const qsizetype rightDash = right.indexOf(QLatin1Char('-'));
    const int release = compareParts(left.left(leftDash < 0 ? left.size() : leftDash).split(QLatin1Char('.')),
        right.left(rightDash < 0 ? right.size() : rightDash).split(QLatin1Char('.')));
    if (release != 0)
        return release;
    if (leftDash < 0 && rightDash < 0)
        return 0;
    if (leftDash < 0)
        return 1;
    if (rightDash < 0)
        return -1;
    return compareParts(
        left.mid(leftDash + 1).split(QLatin1Char('.')), right.mid(rightDash + 1).split(QLatin1Char('.')));
}

} // namespace UpdateVersion
