#include "Documents/MarkdownReadableText.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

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

bool startsABlock(cmark_node_type type)
{
    return type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING;
}

bool typeIs(cmark_node *node, const char *name)
{
    const char *typeName = cmark_node_get_type_string(node);
    return typeName && qstrcmp(typeName, name) == 0;
}

} // namespace

QStringList blocks(QByteArrayView utf8Markdown)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
    // Tables make their cells blocks of their own, as GitHub shows them;
    // struck-out text is said and taken back.
    for (const char *name : { "table", "strikethrough" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_feed(parser.get(), utf8Markdown.data(), static_cast<std::size_t>(utf8Markdown.size()));
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    QStringList found;
    if (!document)
        return found;
    QString current;
    // Inside an image or struck-out text: not said.
    int unsaidDepth = 0;
    // Markup that may hide what the block says (a comment, a hidden span):
    // such a block is not taken to say anything.
    bool holdsHtml = false;
    const auto endBlock = [&] {
        const QString text = normalized(current);
        if (!text.isEmpty() && !holdsHtml)
            found << text;
        current.clear();
        holdsHtml = false;
    };
    const std::unique_ptr<cmark_iter, IteratorDeleter> iterator(cmark_iter_new(document.get()));
    for (cmark_event_type event = cmark_iter_next(iterator.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iterator.get())) {
        cmark_node *node = cmark_iter_get_node(iterator.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (startsABlock(type) || typeIs(node, "table_cell")) {
            endBlock();
            continue;
        }
        if (type == CMARK_NODE_IMAGE || typeIs(node, "strikethrough")) {
            unsaidDepth += event == CMARK_EVENT_ENTER ? 1 : -1;
            continue;
        }
        if (type == CMARK_NODE_HTML_INLINE)
            holdsHtml = true;
        if (unsaidDepth > 0 || event != CMARK_EVENT_ENTER)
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
