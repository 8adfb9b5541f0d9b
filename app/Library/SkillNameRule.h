#pragma once

#include <QString>

// The name agent tools accept for a skill (and its folder): 1 to 64
// characters of lower-case ASCII letters, digits and single hyphens, neither
// starting nor ending with a hyphen.
namespace SkillNameRule {

bool isValid(const QString &name);

} // namespace SkillNameRule
