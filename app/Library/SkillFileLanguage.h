#pragma once

#include <QList>
#include <QString>

#include <optional>

// The language a skill file is highlighted as; raw values equal the case names.
enum class SkillFileLanguage {
    markdown,
    json,
    yaml,
    html,
    css,
    javascript,
    python,
    toml,
    ruby,
    go,
    rust,
    xml,
    shell,
    swift,
    plainText,
};

QString rawValue(SkillFileLanguage language);
std::optional<SkillFileLanguage> skillFileLanguageFromRawValue(const QString &raw);
QList<SkillFileLanguage> allSkillFileLanguages();

namespace SkillFileLanguages {
// By the file name's suffix, letter case ignored; plainText when none matches.
SkillFileLanguage infer(const QString &fileName);
} // namespace SkillFileLanguages
