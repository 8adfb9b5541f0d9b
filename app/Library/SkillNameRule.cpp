#include "Library/SkillNameRule.h"

namespace SkillNameRule {

bool isValid(const QString &name)
{
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('-')) || name.endsWith(QLatin1Char('-'))
        || name.contains(QLatin1String("--")))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-'))
            return false;
    }
    return true;
}

} // namespace SkillNameRule
