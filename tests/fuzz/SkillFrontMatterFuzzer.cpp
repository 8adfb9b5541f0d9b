// libFuzzer target: any text as the start of a SKILL.md. Reading never
// crashes, every form answers for its values, and every value read as YAML
// comes back unchanged when written as front matter and read again.
#include "Library/SkillFrontMatter.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char *what, const QString &value)
{
    if (condition)
        return;
    std::fprintf(stderr, "%s: %s\n", what, value.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const SkillFrontMatter frontMatter = SkillFrontMatter::read(text);
    frontMatter.value(QStringLiteral("name"));
    frontMatter.value(QStringLiteral("description"));
    require((frontMatter.form == SkillFrontMatter::Form::notYaml) != frontMatter.problem.isEmpty(),
        "a problem exactly when the block is not YAML", frontMatter.problem);

    for (const auto &[key, value] : frontMatter.scalars) {
        require(frontMatter.value(key).has_value(), "a read key has a value", key);
        const QString written = SkillFrontMatter::compose({ { QStringLiteral("name"), key },
            { QStringLiteral("description"), value } });
        const SkillFrontMatter reread = SkillFrontMatter::read(written);
        require(reread.form == SkillFrontMatter::Form::yaml, "composed front matter is YAML", written);
        require(reread.value(QStringLiteral("name")) == key, "a composed key reads back", written);
        require(reread.value(QStringLiteral("description")) == value, "a composed value reads back", written);
    }
    return 0;
}
