#include "Documents/CutShortNotice.h"

#include "Documents/MarkdownReadableText.h"
#include "Library/SessionMeta.h"

#include <QDir>
#include <QRegularExpression>

namespace CutShortNotice {

std::optional<QString> reason(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    const auto meta = SessionMeta::read(QDir(folder).filePath(QStringLiteral("meta.json")));
    if (!meta || meta->cutShort != SessionMeta::cutShortByFullDisk)
        return std::nullopt;
    return meta->cutShort;
}

QString sentence()
{
    return QStringLiteral(
        "> **This capture was cut short:** the disk was full, so Tandrel stopped recording "
        "before it was stopped by hand. What follows covers only what was recorded until then.");
}

namespace {

// Front matter must stay first for its readers; a title stays above the notice.
const QRegularExpression &opening()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(?:---\\r?\\n(?:.*\\n)*?---[ \\t]*(?:\\r?\\n|\\z)|#{1,6}(?:[ \\t][^\\n]*)?(?:\\n|\\z)"
        // A title underlined (=== or ---) is a heading too.
        "| {0,3}[^\\s#>`~|*+-][^\\n]*\\r?\\n {0,3}(?:=+|-+)[ \\t]*(?:\\r?\\n|\\z))(?:\\r?\\n)*"));
    return pattern;
}

const QRegularExpression &frontMatter()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A---\\r?\\n(?:.*\\n)*?---[ \\t]*(?:\\r?\\n|\\z)"));
    return pattern;
}

// The notice's block put after the first `headLength` characters (bytes, as
// the bytes' form reads them as Latin-1: both patterns match ASCII alone).
template <typename Text>
Text withNotice(const Text &text, const Text &block, qsizetype headLength, const Text &paragraphBreak)
{
    const auto lineEnd = '\r';
    if (headLength == 0)
        return block + text;
    Text before = text.left(headLength);
    // Windows line ends too.
    while (before.endsWith(paragraphBreak.front()) || before.endsWith(lineEnd))
        before.chop(1);
    return before + paragraphBreak + block + text.mid(headLength);
}

// Below the title, unless the title holds raw HTML: the notice must come
// before any, or it would not be recognised the next time it is saved.
qsizetype headLength(const QString &text)
{
    const QRegularExpressionMatch head = opening().match(text);
    if (!head.hasMatch())
        return 0;
    const QRegularExpressionMatch front = frontMatter().match(text);
    const qsizetype frontLength = front.hasMatch() ? front.capturedLength() : 0;
    const QString title = text.mid(frontLength, head.capturedLength() - frontLength);
    if (!title.trimmed().isEmpty() && MarkdownReadableText::holdsRawHtml(title.toUtf8()))
        return frontLength;
    return head.capturedLength();
}

} // namespace

bool states(const QString &markdown)
{
    static const QString words = QStringLiteral("this capture was cut short").toCaseFolded();
    const QRegularExpressionMatch front = frontMatter().match(markdown);
    const QString body = front.hasMatch() ? markdown.mid(front.capturedLength()) : markdown;
    const QByteArray utf8 = body.toUtf8();
    for (const QString &block : MarkdownReadableText::blocks(utf8)) {
        if (block.contains(words))
            return true;
    }
    return false;
}

bool mayBeHiddenByHtml(const QString &markdown)
{
    return MarkdownReadableText::holdsRawHtml(markdown.toUtf8());
}

QString markdown(const QString &folder, const QString &text)
{
    if (!reason(folder) || states(text))
        return text;
    const QString paragraphBreak = QStringLiteral("\n\n");
    return withNotice(text, sentence() + paragraphBreak, headLength(text), paragraphBreak);
}

QByteArray markdown(const Session &session, const QByteArray &bytes)
{
    if (!reason(session) || states(QString::fromUtf8(bytes)))
        return bytes;
    const QByteArray paragraphBreak("\n\n");
    return withNotice(
        bytes, sentence().toUtf8() + paragraphBreak, headLength(QString::fromLatin1(bytes)), paragraphBreak);
}

QJsonObject json(const Session &session, QJsonObject object)
{
    if (const auto why = reason(session))
        object.insert(QString::fromLatin1(jsonKey), *why);
    return object;
}

} // namespace CutShortNotice
