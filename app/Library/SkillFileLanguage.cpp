#include "Library/SkillFileLanguage.h"

#include <array>

namespace {

struct LanguageName
{
    SkillFileLanguage language;
    const char *raw;
};

constexpr std::array<LanguageName, 15> names{{
    {SkillFileLanguage::markdown, "markdown"},
    {SkillFileLanguage::json, "json"},
    {SkillFileLanguage::yaml, "yaml"},
    {SkillFileLanguage::html, "html"},
    {SkillFileLanguage::css, "css"},
    {SkillFileLanguage::javascript, "javascript"},
    {SkillFileLanguage::python, "python"},
    {SkillFileLanguage::toml, "toml"},
    {SkillFileLanguage::ruby, "ruby"},
    {SkillFileLanguage::go, "go"},
    {SkillFileLanguage::rust, "rust"},
    {SkillFileLanguage::xml, "xml"},
    {SkillFileLanguage::shell, "shell"},
    {SkillFileLanguage::swift, "swift"},
    {SkillFileLanguage::plainText, "plainText"},
}};

struct SuffixRule
{
    const char *suffix;
    SkillFileLanguage language;
};

constexpr SuffixRule suffixRules[] = {
    {".md", SkillFileLanguage::markdown},  {".markdown", SkillFileLanguage::markdown},
    {".json", SkillFileLanguage::json},    {".yaml", SkillFileLanguage::yaml},
    {".yml", SkillFileLanguage::yaml},     {".html", SkillFileLanguage::html},
    {".htm", SkillFileLanguage::html},     {".css", SkillFileLanguage::css},
    {".js", SkillFileLanguage::javascript}, {".mjs", SkillFileLanguage::javascript},
    {".ts", SkillFileLanguage::javascript}, {".py", SkillFileLanguage::python},
    {".toml", SkillFileLanguage::toml},    {".rb", SkillFileLanguage::ruby},
    {".go", SkillFileLanguage::go},        {".rs", SkillFileLanguage::rust},
    {".xml", SkillFileLanguage::xml},      {".plist", SkillFileLanguage::xml},
    {".sh", SkillFileLanguage::shell},     {".zsh", SkillFileLanguage::shell},
    {".bash", SkillFileLanguage::shell},   {".swift", SkillFileLanguage::swift},
};

} // namespace

QString rawValue(SkillFileLanguage language)
{
    for (const auto &entry : names) {
        if (entry.language == language)
            return QString::fromLatin1(entry.raw);
    }
    return QStringLiteral("plainText");
}

std::optional<SkillFileLanguage> skillFileLanguageFromRawValue(const QString &raw)
{
    for (const auto &entry : names) {
        if (raw == QLatin1String(entry.raw))
            return entry.language;
    }
    return std::nullopt;
}

QList<SkillFileLanguage> allSkillFileLanguages()
{
    QList<SkillFileLanguage> all;
    for (const auto &entry : names)
        all << entry.language;
    return all;
}

namespace SkillFileLanguages {

SkillFileLanguage infer(const QString &fileName)
{
    const QString lower = fileName.toLower();
    for (const auto &rule : suffixRules) {
        if (lower.endsWith(QLatin1String(rule.suffix)))
            return rule.language;
    }
    return SkillFileLanguage::plainText;
}

} // namespace SkillFileLanguages
