#include "Skills/CommentLineDetector.h"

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

QByteArrayView trimmedStart(QByteArrayView line)
{
    qsizetype i = 0;
    while (i < line.size()) {
        const qsizetype blank = blankLengthAt(line, i);
        if (blank == 0)
            break;
        i += blank;
    }
    return line.sliced(i);
}

bool contains(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
    return text.indexOf(needle, from) >= 0;
}

// A "//" not part of a scheme's "://".
bool hasTrailingDoubleSlash(QByteArrayView line)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = line.indexOf("//", from);
        if (at < 0)
            return false;
        if (at == 0 || line[at - 1] != ':')
            return true;
        from = at + 2;
    }
}

// Whether the first opener on the line stays unclosed by the line's end.
bool opensWithoutClosing(QByteArrayView line, QByteArrayView opener, QByteArrayView closer)
{
    const qsizetype at = line.indexOf(opener);
    return at >= 0 && !contains(line, closer, at + opener.size());
}

} // namespace

CommentLineDetector::CommentLineDetector(const QString &relativePath)
    : m_blockCommentsExist(!isShellLikePath(relativePath))
{
    const QString lower = relativePath.toLower();
    m_hashLinesAreHeadings = !isShellLikePath(relativePath)
        && (lower.endsWith(QLatin1String(".md")) || lower.endsWith(QLatin1String(".markdown")));
}

bool CommentLineDetector::isShellLikePath(const QString &relativePath)
{
    const QString lower = relativePath.toLower();
    for (const char *suffix : { ".sh", ".zsh", ".bash", ".fish", "dockerfile" }) {
        if (lower.endsWith(QLatin1String(suffix)))
            return true;
    }
    return lower.contains(QLatin1String("/dockerfile"));
}

bool CommentLineDetector::isCommentLine(QByteArrayView lowerLine) const
{
    if (m_insideBlockComment || m_insideHTMLComment)
        return true;
    const QByteArrayView trimmed = trimmedStart(lowerLine);
    if (trimmed.startsWith("//") || trimmed.startsWith("*"))
        return true;
    if (contains(lowerLine, "<!--") || (m_blockCommentsExist && contains(lowerLine, "/*")))
        return true;
    if (trimmed.startsWith("#"))
        return !m_hashLinesAreHeadings;
    return hasTrailingDoubleSlash(lowerLine);
}

void CommentLineDetector::updateCommentState(QByteArrayView lowerLine)
{
    if (m_blockCommentsExist) {
        if (!m_insideBlockComment)
            m_insideBlockComment = opensWithoutClosing(lowerLine, "/*", "*/");
        else if (contains(lowerLine, "*/"))
            m_insideBlockComment = false;
    }
    if (!m_insideHTMLComment)
        m_insideHTMLComment = opensWithoutClosing(lowerLine, "<!--", "-->");
    else if (contains(lowerLine, "-->"))
        m_insideHTMLComment = false;
}
