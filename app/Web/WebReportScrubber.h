#pragma once

#include <QJsonObject>

// Page text from the in-app web companion passes the same scrubber as browser
// evidence before the capture stores it: every string is masked and capped
// (by the field's evidence cap where the key names one), addresses lose their
// query and fragment. Numbers, booleans and the shape stay.
namespace WebReportScrubber {

QJsonObject scrub(const QJsonObject &payload);

} // namespace WebReportScrubber
