#include "Documents/MarkdownReadableText.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace MarkdownReadableText {
namespace {

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IteratorDeleter
{
    void operator()(cmark_iter *iterator) const { cmark_iter_free(iterator); }
};

QString normalized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            space = !out.isEmpty();
            continue;
        }
        if (c.category() == QChar::Other_Format)
            continue;
        if (space)
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    return out.toCaseFolded();
}

QString withoutTags(const char *html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = QString::fromUtf8(html ? html : "");
    text.replace(tag, QStringLiteral(" "));
    // The entities a hand-written block most likely holds.
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

bool startsABlock(cmark_node_type type)
{
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING || type == CMARK_NODE_HTML_BLOCK;
}

} // namespace

QStringList blocks(QByteArrayView utf8Markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    // Tables make their cells blocks of their own, as GitHub shows them.
    if (cmark_syntax_extension *table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser.get(), table);
    cmark_parser_feed(parser.get(), utf8Markdown.data(), static_cast<std::size_t>(utf8Markdown.size()));
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    QStringList found;
    if (!document)
        return found;
    QString current;
    int imageDepth = 0;
    const auto endBlock = [&] {
        const QString text = normalized(current);
        if (!text.isEmpty())
            found << text;
        current.clear();
    };
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(document.get()));
    for (cmark_event_type event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        cmark_node *node = cmark_iter_get_node(iterator.get());
        const cmark_node_type type = cmark_node_get_type(node);
        const char *typeName = cmark_node_get_type_string(node);
        const bool cell = typeName && qstrcmp(typeName, "table_cell") == 0;
        if (startsABlock(type) || cell) {
            if (event == CMARK_EVENT_ENTER)
                endBlock();
            if (type == CMARK_NODE_HTML_BLOCK) {
                current = withoutTags(cmark_node_get_literal(node));
                endBlock();
            } else if (event == CMARK_EVENT_EXIT) {
                endBlock();
            }
            continue;
        }
        if (type == CMARK_NODE_IMAGE) {
            imageDepth += event == CMARK_EVENT_ENTER ? 1 : -1;
            continue;
        }
        if (imageDepth > 0 || event != CMARK_EVENT_ENTER)
            continue;
        switch (type) {
        case CMARK_NODE_TEXT:
            current += QString::fromUtf8(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            current += QLatin1Char(' ');
            break;
        default:
            // Code spans are code, inline tags are markup; neither is prose.
            break;
        }
    }
    endBlock();
    return found;
}

} // namespace MarkdownReadableText
