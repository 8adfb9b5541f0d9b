#include "Session/TandrelJson.h"

#include "Session/TandrelError.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace TandrelJson {

void appendString(QByteArray &out, QStringView text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char *data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        }
    }
    out.append(data + runStart, size - runStart);
    out += '"';
}

void appendNumber(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        throw JsonEncodingError(QStringLiteral("Unable to encode a non-finite number in JSON."));
    // Shortest round-trip digits, but plain positional form across the usual
    // range: plain to_chars would pick "1.741e+09" for a whole-second timestamp.
    char buffer[400];
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    out.append(buffer, result.ptr - buffer);
}

namespace {


void appendValue(QByteArray &out, const QJsonValue &value, bool pretty, int depth);

void appendNewline(QByteArray &out, bool pretty, int depth)
{
    if (!pretty)
        return;
    out += '\n';
    out.append(QByteArray(depth * 2, ' '));
}

void appendObject(QByteArray &out, const QJsonObject &object, bool pretty, int depth)
{
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    // QJsonObject iterates its keys in ascending order already.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!first)
            out += ',';
        first = false;
        appendNewline(out, pretty, depth + 1);
        appendString(out, it.key());
        out += pretty ? " : " : ":";
        appendValue(out, it.value(), pretty, depth + 1);
    }
    appendNewline(out, pretty, depth);
    out += '}';
}

void appendArray(QByteArray &out, const QJsonArray &array, bool pretty, int depth)
{
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    out += '[';
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            out += ',';
        first = false;
        appendNewline(out, pretty, depth + 1);
        appendValue(out, element, pretty, depth + 1);
    }
    appendNewline(out, pretty, depth);
    out += ']';
}

void appendValue(QByteArray &out, const QJsonValue &value, bool pretty, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += "null"; break;
    case QJsonValue::Bool: out += value.toBool() ? "true" : "false"; break;
    case QJsonValue::Double: appendNumber(out, value.toDouble()); break;
    case QJsonValue::String: appendString(out, value.toString()); break;
    case QJsonValue::Array: appendArray(out, value.toArray(), pretty, depth); break;
    case QJsonValue::Object: appendObject(out, value.toObject(), pretty, depth); break;
    }
}

} // namespace

QByteArray encodePretty(const QJsonValue &value)
{
    QByteArray out;
    appendValue(out, value, true, 0);
    return out;
}

QByteArray encodeLine(const QJsonValue &value)
{
    QByteArray out;
    appendValue(out, value, false, 0);
    return out;
}

std::optional<QJsonValue> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isObject())
        return QJsonValue(document.object());
    if (document.isArray())
        return QJsonValue(document.array());
    return std::nullopt;
}

std::optional<QJsonObject> decodeObject(const QByteArray &bytes)
{
    const auto value = decode(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

std::optional<QJsonArray> decodeArray(const QByteArray &bytes)
{
    const auto value = decode(bytes);
    if (!value || !value->isArray())
        return std::nullopt;
    return value->toArray();
}

QString formatDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    const QDateTime whole = QDateTime::fromSecsSinceEpoch(utc.toSecsSinceEpoch(), QTimeZone::utc());
    return whole.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parseDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

std::optional<QDateTime> dateField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return parseDate(value.toString());
}

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      fixed ? std::chars_format::fixed
                                            : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (fixed && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace TandrelJson
