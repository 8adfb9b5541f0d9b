#include "UI/Editors/CodeHighlightPass.h"

#include <QRegularExpression>

#include <algorithm>
#include <span>

namespace {

constexpr auto lineEndPrefix = QLatin1StringView("(*ANY)");

struct Pattern
{
    QRegularExpression expression;
    CodeHighlightPass::Colour colour;
    bool bold = false;
};

// "(*ANY)" makes "$" and "." know every Unicode line end, not only "\n".
Pattern pattern(const char *source, CodeHighlightPass::Colour colour, bool bold = false)
{
    QRegularExpression expression(
        lineEndPrefix + QString::fromLatin1(source), QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return Pattern { expression, colour, bold };
}

using Colour = CodeHighlightPass::Colour;

const std::vector<Pattern> &commonPatterns()
{
    static const std::vector<Pattern> patterns {
        pattern(R"((?m)//.*$|#.*$)", Colour::green),
        pattern(R"("[^"\n]*")", Colour::orange),
    };
    return patterns;
}

const std::vector<Pattern> &codeKeywordPatterns()
{
    static const std::vector<Pattern> patterns {
        pattern(
            R"(\b(func|let|var|if|else|for|while|return|struct|class|enum|case|import|const|function|async|await|try|guard|switch)\b)",
            Colour::purple),
        pattern(R"(\b(def|end|module|package|interface|impl|match|fn|mut|pub|use)\b)", Colour::purple),
    };
    return patterns;
}

const std::vector<Pattern> &languagePatterns(SkillFileLanguage language)
{
    static const std::vector<Pattern> none;
    static const std::vector<Pattern> markdown {
        pattern(R"((?m)^#{1,6}\s+.*$)", Colour::blue, true),
        pattern(R"((?m)^---$|^[A-Za-z0-9_-]+:)", Colour::teal),
    };
    static const std::vector<Pattern> json {
        pattern(R"("[^"\n]+"\s*:)", Colour::blue),
        pattern(R"(\b(true|false|null)\b)", Colour::purple),
    };
    static const std::vector<Pattern> yaml {
        pattern(R"((?m)^[A-Za-z0-9_-]+:)", Colour::blue),
    };
    static const std::vector<Pattern> markup {
        pattern(R"(</?[A-Za-z][^>]*>)", Colour::blue),
    };
    static const std::vector<Pattern> css {
        pattern(R"((?m)[.#]?[A-Za-z0-9_-]+\s*\{)", Colour::blue),
        pattern(R"([A-Za-z-]+\s*:)", Colour::teal),
    };
    static const std::vector<Pattern> toml {
        pattern(R"((?m)^\s*\[[^\]]+\])", Colour::blue),
        pattern(R"((?m)^[A-Za-z0-9_.-]+\s*=)", Colour::teal),
    };
    switch (language) {
    case SkillFileLanguage::markdown:
        return markdown;
    case SkillFileLanguage::json:
        return json;
    case SkillFileLanguage::yaml:
        return yaml;
    case SkillFileLanguage::html:
    case SkillFileLanguage::xml:
        return markup;
    case SkillFileLanguage::css:
        return css;
    case SkillFileLanguage::toml:
        return toml;
    case SkillFileLanguage::javascript:
    case SkillFileLanguage::python:
    case SkillFileLanguage::ruby:
    case SkillFileLanguage::go:
    case SkillFileLanguage::rust:
    case SkillFileLanguage::shell:
    case SkillFileLanguage::swift:
        return codeKeywordPatterns();
    case SkillFileLanguage::plainText:
        return none;
    }
    return none;
}

void apply(const Pattern &pattern, const QString &text, std::span<CodeHighlightPass::Style> styles)
{
    if (!pattern.expression.isValid())
        return;
    auto matches = pattern.expression.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        const qsizetype start = match.capturedStart();
        const qsizetype end = match.capturedEnd();
        for (qsizetype i = start; i < end; ++i) {
            styles[static_cast<size_t>(i)].colour = pattern.colour;
            if (pattern.bold)
                styles[static_cast<size_t>(i)].bold = true;
        }
    }
}

} // namespace

std::vector<CodeHighlightPass::Style> CodeHighlightPass::stylesFor(
    SkillFileLanguage language, const QString &text)
{
    std::vector<Style> styles(static_cast<size_t>(text.size()));
    for (const auto &common : commonPatterns())
        apply(common, text, styles);
    for (const auto &own : languagePatterns(language))
        apply(own, text, styles);
    return styles;
}

std::vector<CodeHighlightPass::ByteRun> CodeHighlightPass::byteRuns(
    const QString &text, const std::vector<Style> &styles)
{
    std::vector<ByteRun> runs;
    const qsizetype count = std::min<qsizetype>(text.size(), static_cast<qsizetype>(styles.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = text.at(i).unicode();
        const Style style = styles[static_cast<size_t>(i)];
        int bytes = 3;
        if (unit < 0x80)
            bytes = 1;
        else if (unit < 0x800)
            bytes = 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size()
            && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes = 4;
            ++i;
        }
        if (!runs.empty() && runs.back().style == style)
            runs.back().lengthBytes += bytes;
        else
            runs.push_back(ByteRun { bytes, style });
    }
    return runs;
}

QStringList CodeHighlightPass::patternSources(SkillFileLanguage language)
{
    QStringList sources;
    for (const auto *patterns : { &commonPatterns(), &languagePatterns(language) }) {
        for (const auto &pattern : *patterns)
            sources.append(pattern.expression.pattern().mid(lineEndPrefix.size()));
    }
    return sources;
}
