// libFuzzer target, differential: the redactor's quick answer for text without
// markup is the HTML parser's answer, for any bytes a page may hold. Beyond
// that, reading never crashes, and gumbo reading the answer finds no secret
// input that still holds a value.
#include "Browser/SecretFieldRule.h"
#include "Browser/SecretInputRedactor.h"

#include <QByteArray>
#include <QString>

#include <gumbo.h>

#include <string>
#include <string_view>
#include <vector>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The value of a secret input that gumbo reads in the text, if any is left,
// with `closer` appended to end a tag the text was cut inside.
std::string leftSecret(const QString &text, std::string_view closer)
{
    const std::string written = text.toStdString();
    std::string buffer = written + std::string(closer);
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, buffer.data(), buffer.size());
    std::string left;
    std::vector<const GumboNode *> nodes { output->document };
    while (!nodes.empty() && left.empty()) {
        const GumboNode *node = nodes.back();
        nodes.pop_back();
        const GumboVector *children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
            : node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
            ? &node->v.element.children
            : nullptr;
        if (!children)
            continue;
        for (unsigned i = 0; i < children->length; ++i)
            nodes.push_back(static_cast<const GumboNode *>(children->data[i]));
        if (node->type != GUMBO_NODE_ELEMENT || node->v.element.tag != GUMBO_TAG_INPUT)
            continue;
        const GumboVector &attributes = node->v.element.attributes;
        const GumboStringPiece &tag = node->v.element.original_tag;
        bool secret = tag.length > 0 && tag.data + tag.length > buffer.data() + written.size();
        const char *value = nullptr;
        bool valueCut = false;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(attributes.data[i]);
            const QString text = QString::fromUtf8(attribute->value);
            const std::string name = attribute->name;
            secret = secret || (name == "type" && SecretFieldRule::isSecretType(text))
                || (name == "autocomplete" && SecretFieldRule::isSecretAutocomplete(text));
            if (name == "value") {
                value = attribute->value;
                valueCut = attribute->original_value.data + attribute->original_value.length
                    > buffer.data() + written.size();
            }
        }
        // A value cut at the end of the text ends in what closed it here.
        std::string kept = value ? value : "";
        for (size_t i = 0; valueCut && i + 1 < closer.size() && !kept.empty()
             && closer.substr(0, closer.size() - 1).find(kept.back()) != std::string_view::npos;
             ++i)
            kept.pop_back();
        if (secret && !kept.empty() && kept != "[REDACTED]")
            left = kept;
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return left;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString html
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString quick = SecretInputRedactor::redact(html);
    const QString parsed = SecretInputRedactor::redactByParser(html);
    if (quick != parsed) {
        std::fprintf(stderr, "quick answer differs from the parser's:\n%s\n---\n%s\n",
            quick.toUtf8().constData(), parsed.toUtf8().constData());
        std::abort();
    }
    // Read as cut in a quoted value, a name or just after an "=": each
    // closer keeps the cut tags of some of these.
    for (std::string_view closer : { std::string_view("\"'>"), std::string_view("x\"'>") }) {
        if (const std::string left = leftSecret(quick, closer); !left.empty()) {
            std::fprintf(
                stderr, "a secret input keeps \"%s\" in:\n%s\n", left.c_str(), quick.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
