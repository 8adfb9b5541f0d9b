#include "Documents/CutShortNotice.h"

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

QString markdown(const QString &folder, const QString &text)
{
    if (!reason(folder) || text.contains(sentence()))
        return text;
    const QString block = sentence() + QStringLiteral("\n\n");
    // Front matter must stay first for its readers; a title stays above the notice.
    static const QRegularExpression opening(QStringLiteral(
        "\\A(?:---\\n(?:.*\\n)*?---[ \\t]*(?:\\n|\\z)|#{1,6}(?:[ \\t][^\\n]*)?(?:\\n|\\z))\\n*"));
    const QRegularExpressionMatch head = opening.match(text);
    if (!head.hasMatch())
        return block + text;
    QString before = text.left(head.capturedLength());
    while (before.endsWith(QLatin1Char('\n')))
        before.chop(1);
    return before + QStringLiteral("\n\n") + block + text.mid(head.capturedLength());
}

QByteArray markdown(const Session &session, const QByteArray &bytes)
{
    if (!reason(session))
        return bytes;
    return markdown(session.folder, QString::fromUtf8(bytes)).toUtf8();
}

QJsonObject json(const Session &session, QJsonObject object)
{
    if (const auto why = reason(session))
        object.insert(QString::fromLatin1(jsonKey), *why);
    return object;
}

} // namespace CutShortNotice
