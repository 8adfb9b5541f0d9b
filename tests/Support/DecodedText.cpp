#include "Support/DecodedText.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <functional>

namespace tandrel::test {

QString everythingDecoded(const QString &text, int depth)
{
    static const QRegularExpression dataUrl(
        QStringLiteral(R"(d\s*a\s*t\s*a\s*:([^,"'>]*),([^"'>]*))"), QRegularExpression::CaseInsensitiveOption);
    QString all = text;
    if (depth > 8)
        return all;
    // Character references in attributes first, as a browser reads them.
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9a-fA-F]+|[0-9]+);"));
    QString plain;
    qsizetype at = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString number = match.captured(1);
        const uint code = number.startsWith(QLatin1Char('x')) ? number.mid(1).toUInt(nullptr, 16) : number.toUInt();
        plain += text.mid(at, match.capturedStart() - at);
        if (code != 9 && code != 10 && code != 13)
            plain += QChar(char16_t(code));
        at = match.capturedEnd();
    }
    plain += text.mid(at);
    plain.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    for (auto it = dataUrl.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray body = QByteArray::fromPercentEncoding(match.captured(2).toUtf8());
        const QByteArray decoded = match.captured(1).contains(QStringLiteral("base64"), Qt::CaseInsensitive)
            ? QByteArray::fromBase64(body)
            : body;
        all += QLatin1Char('\n') + everythingDecoded(QString::fromUtf8(decoded), depth + 1);
    }
    if (plain != text)
        all += QLatin1Char('\n') + plain;
    return all;
}

QString libraryText(const QString &folder)
{
    QString all;
    const std::function<void(const QJsonValue &)> collect = [&](const QJsonValue &value) {
        if (value.isString())
            all += everythingDecoded(value.toString()) + QLatin1Char('\n');
        else if (value.isArray())
            for (const QJsonValue &item : value.toArray())
                collect(item);
        else if (value.isObject())
            for (const QJsonValue &item : value.toObject())
                collect(item);
    };
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        all += QString::fromUtf8(bytes) + QLatin1Char('\n');
        for (const QByteArray &line : bytes.split('\n'))
            collect(QJsonDocument::fromJson(line).object());
        collect(QJsonDocument::fromJson(bytes).object());
    }
    return all;
}

} // namespace tandrel::test
