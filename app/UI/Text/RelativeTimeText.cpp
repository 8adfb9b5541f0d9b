#include "UI/Text/RelativeTimeText.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <array>

namespace RelativeTimeText {

namespace {

struct UnitAmount
{
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    qint64 amount = 0;
};

// The largest whole calendar unit from `from` to the later `to`: years and
// months by the calendar (month lengths differ), the rest by elapsed seconds.
UnitAmount largestUnit(const QDateTime &from, const QDateTime &to)
{
    // Counted from the calendar difference, then corrected by one: stepping a
    // year at a time costs as many steps as years lie between the two.
    qint64 years = to.date().year() - from.date().year();
    if (years > 0 && from.addYears(int(years)) > to)
        --years;
    QDateTime cursor = from.addYears(int(years));
    if (years > 0)
        return { UDAT_REL_UNIT_YEAR, years };
    qint64 months
        = (to.date().year() - cursor.date().year()) * 12 + to.date().month() - cursor.date().month();
    if (months > 0 && cursor.addMonths(int(months)) > to)
        --months;
    if (months > 0)
        return { UDAT_REL_UNIT_MONTH, months };

    const qint64 seconds = cursor.secsTo(to);
    const std::array<std::pair<URelativeDateTimeUnit, qint64>, 4> spans { {
        { UDAT_REL_UNIT_WEEK, 7 * 24 * 3600 },
        { UDAT_REL_UNIT_DAY, 24 * 3600 },
        { UDAT_REL_UNIT_HOUR, 3600 },
        { UDAT_REL_UNIT_MINUTE, 60 },
    } };
    for (const auto &[unit, span] : spans) {
        if (seconds >= span)
            return { unit, seconds / span };
    }
    return { UDAT_REL_UNIT_SECOND, seconds };
}

icu::Locale icuLocale(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray tag = locale.bcp47Name().toUtf8();
    icu::Locale result = icu::Locale::forLanguageTag(tag.constData(), status);
    if (U_FAILURE(status) || result.isBogus())
        return icu::Locale::getEnglish();
    return result;
}

QString toQString(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString text(const QDateTime &date, const QDateTime &reference, const QLocale &locale)
{
    // An invalid moment has no distance to anything.
    if (!date.isValid() || !reference.isValid())
        return QString();
    const bool future = date > reference;
    const UnitAmount span = future ? largestUnit(reference, date) : largestUnit(date, reference);
    const double offset = static_cast<double>(future ? span.amount : -span.amount);

    UErrorCode status = U_ZERO_ERROR;
    const icu::RelativeDateTimeFormatter formatter(
        icuLocale(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QLocale(locale).toString(date, QLocale::ShortFormat);
    icu::UnicodeString result;
    formatter.format(offset, span.unit, result, status);
    if (U_FAILURE(status))
        return QLocale(locale).toString(date, QLocale::ShortFormat);
    return toQString(result);
}

} // namespace RelativeTimeText
