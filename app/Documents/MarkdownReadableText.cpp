#include "Documents/MarkdownReadableText.h"

#include "Core/MarkdownDocument.h"

namespace MarkdownReadableText {
namespace {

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
    // Tables make their cells blocks of their own, as GitHub shows them;
    // struck-out text is said and taken back.
    const MarkdownDocument::Root document
        = MarkdownDocument::parse(utf8Markdown, { "table", "strikethrough" });
    QStringList found;
    if (!document)
        return found;
    QString current;
    // Inside an image or struck-out text: not said.
    int unsaidDepth = 0;
    // Raw HTML may open a container (a hidden div, a details, a template) that
    // a later block of HTML closes, hiding every block between them however
    // they are separated: only what comes before the first raw HTML is read.
    bool htmlMet = false;
    const auto endBlock = [&] {
        const QString text = normalized(current);
        if (!text.isEmpty() && !htmlMet)
            found << text;
        current.clear();
    };
    MarkdownDocument::walk(document.get(), [&](cmark_node *node, cmark_event_type event) {
        const cmark_node_type type = cmark_node_get_type(node);
        if (htmlMet)
            return;
        if (type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE) {
            htmlMet = true;
            current.clear();
            return;
        }
        if (startsABlock(type) || typeIs(node, "table_cell")) {
            endBlock();
            return;
        }
        if (type == CMARK_NODE_IMAGE || typeIs(node, "strikethrough")) {
            unsaidDepth += event == CMARK_EVENT_ENTER ? 1 : -1;
            return;
        }
        if (unsaidDepth > 0 || event != CMARK_EVENT_ENTER)
            return;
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
    });
    endBlock();
    return found;
}

bool holdsRawHtml(QByteArrayView utf8Markdown)
{
    const MarkdownDocument::Root document
        = MarkdownDocument::parse(utf8Markdown, { "table", "strikethrough" });
    // Unreadable: as good as hidden.
    if (!document)
        return true;
    bool found = false;
    MarkdownDocument::walk(document.get(), [&](cmark_node *node, cmark_event_type) {
        const cmark_node_type type = cmark_node_get_type(node);
        found = found || type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_HTML_INLINE;
    });
    return found;
}

} // namespace MarkdownReadableText
