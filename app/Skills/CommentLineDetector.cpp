#include "Skills/CommentLineDetector.h"

#include <algorithm>

namespace {

// Length in bytes of a space separator (Unicode Zs) or tab starting at i, else 0.
qsizetype blankLengthAt(QByteArrayView text, qsizetype i)
{
    const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(text[k]); };
    const qsizetype left = text.size() - i;
    if (byte(i) == ' ' || byte(i) == '\t')
        return 1;
    if (left >= 2 && byte(i) == 0xC2 && byte(i + 1) == 0xA0)
        return 2; // U+00A0
    if (left >= 3 && byte(i) == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80)
        return 3; // U+1680
    if (left >= 3 && byte(i) == 0xE2 && byte(i + 1) == 0x80
        && ((byte(i + 2) >= 0x80 && byte(i + 2) <= 0x8A) || byte(i + 2) == 0xAF))
        return 3; // U+2000..U+200A, U+202F
    if (left >= 3 && byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F)
        return 3; // U+205F
    if (left >= 3 && byte(i) == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80)
        return 3; // U+3000
    return 0;
}

qsizetype leadingBlankLength(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size()) {
        const qsizetype blank = blankLengthAt(line, i);
        if (blank == 0)
            break;
        i += blank;
    }
    return i;
}

bool isAsciiBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool contains(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
    return text.indexOf(needle, from) >= 0;
}

enum class OpenerKind { line, block, html };

struct Opener
{
    qsizetype at = 0;
    OpenerKind kind = OpenerKind::line;
};

// The line's first comment opener that the language has, outside quoted
// strings (C family) and code spans (Markdown). "//" counts only at the start
// of the code or after a blank, so "https://x//y" never opens a comment.
std::optional<Opener> firstOpener(QByteArrayView line, const CommentSyntax &syntax)
{
    const bool quotes = syntax.hasQuotedStrings();
    const qsizetype codeStart = leadingBlankLength(line);
    char quote = 0;
    for (qsizetype i = codeStart; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == '\\' && quotes)
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if ((quotes && (c == '"' || c == '\'' || c == '`')) || (syntax.markdown && c == '`')) {
            quote = c;
            continue;
        }
        const QByteArrayView rest = line.sliced(i);
        if (syntax.slashLine && rest.startsWith("//") && (i == codeStart || isAsciiBlank(line[i - 1])))
            return Opener { i, OpenerKind::line };
        if (syntax.slashBlock && rest.startsWith("/*"))
            return Opener { i, OpenerKind::block };
        if (syntax.htmlBlock && rest.startsWith("<!--"))
            return Opener { i, OpenerKind::html };
    }
    return std::nullopt;
}

// Whether the line's first opener is of this kind and stays unclosed by the line's end.
bool opensWithoutClosing(QByteArrayView line, const CommentSyntax &syntax, OpenerKind kind,
    QByteArrayView closer, qsizetype openerLength)
{
    const auto opener = firstOpener(line, syntax);
    return opener && opener->kind == kind && !contains(line, closer, opener->at + openerLength);
}

qsizetype runLength(QByteArrayView text, char c)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == c)
        ++n;
    return n;
}

// The language word of a fence's info string: "bash", "{.python}", "js title=x".
QByteArrayView fenceLanguage(QByteArrayView info)
{
    qsizetype start = 0;
    while (start < info.size() && (isAsciiBlank(info[start]) || info[start] == '{' || info[start] == '.'))
        ++start;
    qsizetype end = start;
    while (end < info.size() && !isAsciiBlank(info[end]) && info[end] != '{' && info[end] != '}'
        && info[end] != ',')
        ++end;
    return info.sliced(start, end - start);
}

} // namespace

CommentLineDetector::CommentLineDetector(const QString &relativePath, QByteArrayView firstLine)
    : CommentLineDetector(CommentSyntax::forFile(relativePath, firstLine))
{
}

CommentLineDetector::CommentLineDetector(CommentSyntax syntax)
    : m_file(syntax)
{
}

std::optional<CommentLineDetector::Fence> CommentLineDetector::fenceOpenedBy(QByteArrayView lowerLine)
{
    const QByteArrayView trimmed = lowerLine.sliced(leadingBlankLength(lowerLine));
    if (trimmed.isEmpty() || (trimmed[0] != '`' && trimmed[0] != '~'))
        return std::nullopt;
    const qsizetype length = runLength(trimmed, trimmed[0]);
    const QByteArrayView info = trimmed.sliced(length);
    // "```a```" is inline code, not a fence.
    if (length < 3 || (trimmed[0] == '`' && info.contains('`')))
        return std::nullopt;
    const QByteArrayView language = fenceLanguage(info);
    return Fence { trimmed[0], length, language.isEmpty() ? CommentSyntax {} : CommentSyntax::forLanguage(language) };
}

bool CommentLineDetector::closesFence(QByteArrayView lowerLine) const
{
    const QByteArrayView trimmed = lowerLine.sliced(leadingBlankLength(lowerLine));
    const qsizetype length = runLength(trimmed, m_fence->marker);
    if (length < m_fence->length)
        return false;
    const QByteArrayView rest = trimmed.sliced(length);
    return std::all_of(rest.begin(), rest.end(), isAsciiBlank);
}

bool CommentLineDetector::isCommentLine(QByteArrayView lowerLine) const
{
    // Fence lines are Markdown, not code: never comments.
    if (m_fence && closesFence(lowerLine))
        return false;
    if (m_file.markdown && !m_fence && !m_insideHTMLComment && fenceOpenedBy(lowerLine))
        return false;
    if (m_insideBlockComment || m_insideHTMLComment)
        return true;
    const CommentSyntax &syntax = syntaxNow();
    if (!syntax.hasComments())
        return false;
    if (syntax.hashLine && lowerLine.sliced(leadingBlankLength(lowerLine)).startsWith('#'))
        return true;
    return firstOpener(lowerLine, syntax).has_value();
}

void CommentLineDetector::updateCommentState(QByteArrayView lowerLine)
{
    if (m_fence && closesFence(lowerLine)) {
        m_fence.reset();
        m_insideBlockComment = m_insideHTMLComment = false;
        return;
    }
    if (m_file.markdown && !m_fence && !m_insideHTMLComment) {
        if (auto fence = fenceOpenedBy(lowerLine)) {
            m_fence = fence;
            return;
        }
    }
    const CommentSyntax &syntax = syntaxNow();
    if (syntax.slashBlock) {
        if (!m_insideBlockComment)
            m_insideBlockComment = opensWithoutClosing(lowerLine, syntax, OpenerKind::block, "*/", 2);
        else if (contains(lowerLine, "*/"))
            m_insideBlockComment = false;
    }
    if (syntax.htmlBlock) {
        if (!m_insideHTMLComment)
            m_insideHTMLComment = opensWithoutClosing(lowerLine, syntax, OpenerKind::html, "-->", 4);
        else if (contains(lowerLine, "-->"))
            m_insideHTMLComment = false;
    }
}
