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

// How one line reads in its language, from the comment state the earlier lines left.
struct LineShape
{
    bool code = false;
    // Where the code begins, when there is code.
    qsizetype codeStart = 0;
    bool comment = false;
    bool endsInsideBlock = false;
    bool endsInsideHTML = false;
};

// Walks the line: blanks and comments are skipped; the first other character
// is code, and nothing after it counts, so a comment opened after code neither
// makes the line a comment nor carries to the next line. Quoted strings need
// no care here: a quote is code (OpenStringTracker follows strings that run on).
LineShape shapeOf(
    QByteArrayView line, const CommentSyntax &syntax, bool insideBlock, bool insideHTML, bool hashComments)
{
    LineShape shape;
    qsizetype i = 0;
    bool wideBlank = false;
    while (true) {
        if (insideBlock || insideHTML) {
            const QByteArrayView closer = insideBlock ? QByteArrayView("*/") : QByteArrayView("-->");
            shape.comment = true;
            const qsizetype end = line.indexOf(closer, i);
            if (end < 0) {
                shape.endsInsideBlock = insideBlock;
                shape.endsInsideHTML = insideHTML;
                return shape;
            }
            i = end + closer.size();
            insideBlock = insideHTML = false;
            continue;
        }
        if (i >= line.size())
            return shape;
        if (const qsizetype blank = blankLengthAt(line, i)) {
            // A shell takes only spaces and tabs for blanks: after a no-break
            // space "#" is inside a word, no comment.
            wideBlank = wideBlank || !isAsciiBlank(line[i]);
            i += blank;
            continue;
        }
        const QByteArrayView rest = line.sliced(i);
        if ((syntax.slashLine && rest.startsWith("//"))
            || (hashComments && !wideBlank && syntax.hashLine && rest.startsWith('#'))) {
            // PowerShell: code may follow a "#>" that closes a block.
            const qsizetype closer = syntax.hashBlockCloser && rest.startsWith('#') ? rest.indexOf("#>") : -1;
            if (closer >= 0 && leadingBlankLength(rest.sliced(closer + 2)) < rest.size() - closer - 2) {
                shape.code = true;
                shape.codeStart = i + closer + 2;
                return shape;
            }
            shape.comment = true;
            return shape;
        }
        if (syntax.slashBlock && rest.startsWith("/*")) {
            insideBlock = true;
            i += 2;
            continue;
        }
        if (syntax.htmlBlock && rest.startsWith("<!--")) {
            insideHTML = true;
            i += 4;
            continue;
        }
        shape.code = true;
        shape.codeStart = i;
        return shape;
    }
}

// JavaScript ends lines at U+2028 and U+2029 too; a line holding one is never
// taken for a comment.
bool holdsUnicodeLineBreak(QByteArrayView line)
{
    return line.contains("\xE2\x80\xA8") || line.contains("\xE2\x80\xA9");
}

// Columns of ASCII blanks before the text (a tab to the next multiple of 4);
// Markdown takes no other space for indentation.
qsizetype indentColumns(QByteArrayView line, qsizetype *length = nullptr)
{
    qsizetype columns = 0;
    qsizetype i = 0;
    for (; i < line.size() && isAsciiBlank(line[i]); ++i)
        columns = line[i] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
    if (length)
        *length = i;
    return columns;
}

bool isBlankLine(QByteArrayView line)
{
    return leadingBlankLength(line) == line.size();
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

std::optional<CommentLineDetector::Fence> CommentLineDetector::fenceOpenedBy(QByteArrayView line)
{
    // Four columns of indentation make an indented code block, not a fence.
    qsizetype blanks = 0;
    const qsizetype indent = indentColumns(line, &blanks);
    const QByteArrayView trimmed = line.sliced(blanks);
    if (indent > 3 || trimmed.isEmpty() || (trimmed[0] != '`' && trimmed[0] != '~'))
        return std::nullopt;
    const qsizetype length = runLength(trimmed, trimmed[0]);
    const QByteArrayView info = trimmed.sliced(length);
    // "```a```" is inline code, not a fence.
    if (length < 3 || (trimmed[0] == '`' && info.contains('`')))
        return std::nullopt;
    const QByteArrayView language = fenceLanguage(info);
    return Fence { trimmed[0], length, indent,
        language.isEmpty() ? CommentSyntax {} : CommentSyntax::forLanguage(language) };
}

bool CommentLineDetector::closesFence(QByteArrayView line) const
{
    const QByteArrayView trimmed = line.sliced(leadingBlankLength(line));
    const qsizetype length = runLength(trimmed, m_fence->marker);
    if (length < m_fence->length)
        return false;
    const QByteArrayView rest = trimmed.sliced(length);
    return std::all_of(rest.begin(), rest.end(), isAsciiBlank);
}

// A fence indented under a list item ends with the item: at a line indented
// less than the fence. At the top level it would go on, but ending it early
// only leaves more lines live.
bool CommentLineDetector::leavesFence(QByteArrayView line) const
{
    return closesFence(line)
        || (m_fence->indent > 0 && !isBlankLine(line) && indentColumns(line) < m_fence->indent);
}

bool CommentLineDetector::isCommentLine(QByteArrayView line, bool afterLoneCR) const
{
    // Fence lines are Markdown, not code: never comments; nor is Markdown prose.
    if (m_fence && leavesFence(line))
        return false;
    if (m_file.markdown && !m_fence)
        return false;
    if (holdsUnicodeLineBreak(line) || m_strings.isOpen())
        return false;
    const CommentSyntax &syntax = syntaxNow();
    const bool hashComments = !afterLoneCR || syntax.loneCrEndsLines;
    const LineShape shape = shapeOf(line, syntax, m_insideBlockComment, m_insideHTMLComment, hashComments);
    return shape.comment && !shape.code;
}

void CommentLineDetector::updateCommentState(QByteArrayView line, OpenStringTracker::LineEnd end)
{
    if (m_fence && leavesFence(line)) {
        const bool closed = closesFence(line);
        m_fence.reset();
        m_insideBlockComment = m_insideHTMLComment = false;
        m_strings.reset();
        if (closed)
            return;
        // A dedented line is Markdown again and may open a fence itself.
    }
    if (m_file.markdown && !m_fence && !m_insideHTMLComment) {
        if (auto fence = fenceOpenedBy(line)) {
            m_fence = fence;
            return;
        }
    }
    const CommentSyntax &syntax = syntaxNow();
    if (m_strings.isOpen()) {
        m_strings.follow(line, 0, syntax, end);
        return;
    }
    const LineShape shape = shapeOf(line, syntax, m_insideBlockComment, m_insideHTMLComment, true);
    m_insideBlockComment = shape.endsInsideBlock;
    m_insideHTMLComment = shape.endsInsideHTML;
    if (shape.code && syntax.strings != StringRules::none)
        m_strings.follow(line, shape.codeStart, syntax, end);
}
