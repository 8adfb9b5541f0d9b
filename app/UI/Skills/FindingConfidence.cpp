#include "UI/Skills/FindingConfidence.h"

#include <algorithm>
#include <cmath>

namespace FindingConfidence {

int percent(double confidence)
{
    if (!std::isfinite(confidence))
        return 0;
    return static_cast<int>(std::clamp(confidence, 0.0, 1.0) * 100.0);
}

QString text(double confidence)
{
    return QString::number(percent(confidence)) + QLatin1Char('%');
}

} // namespace FindingConfidence
