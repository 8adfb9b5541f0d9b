#pragma once

#include <QString>

// The scanner's confidence as a whole percentage, truncated toward zero
// (0.57 reads 56%). A hand-edited record may hold anything: the value is
// clamped to 0…1 first, and a non-finite one reads 0%.
namespace FindingConfidence {

int percent(double confidence);
QString text(double confidence);

} // namespace FindingConfidence
