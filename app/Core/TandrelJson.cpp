#include "Core/TandrelJson.h"

#include "Core/TandrelError.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariant>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace TandrelJson {

void appendString(QByteArray &out, QStringView text)
{
    // Written straight into the buffer: this runs for every string of every
    // logged event. Six bytes per UTF-16 unit covers the longest form ("\u001f").
    const qsizetype start = out.size();
    const qsizetype size = text.size();
    out.resize(start + size * 6 + 2);
    char *p = out.data() + start;
    const char16_t *data = text.utf16();
    static const char hex[] = "0123456789abcdef";
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = data[i];
        if (c < 0x80) {
            switch (c) {
            case '"': *p++ = '\\'; *p++ = '"'; break;
            case '\\': *p++ = '\\'; *p++ = '\\'; break;
            case '\n': *p++ = '\\'; *p++ = 'n'; break;
            case '\r': *p++ = '\\'; *p++ = 'r'; break;
            case '\t': *p++ = '\\'; *p++ = 't'; break;
            case '\b': *p++ = '\\'; *p++ = 'b'; break;
            case '\f': *p++ = '\\'; *p++ = 'f'; break;
            default:
                if (c < 0x20) {
                    *p++ = '\\'; *p++ = 'u'; *p++ = '0'; *p++ = '0';
                    *p++ = hex[c >> 4];
                    *p++ = hex[c & 0xf];
                } else {
                    *p++ = static_cast<char>(c);
                }
            }
            continue;
        }
        if (c == 0xfeff) {
            // Qt's reader drops a raw U+FEFF that opens a string as if it were
            // a byte order mark; the escape reads back as the character.
            for (const char e : { '\\', 'u', 'f', 'e', 'f', 'f' })
                *p++ = e;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), data[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xfffd; // a lone half of a pair, as the UTF-8 encoder writes it
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xc0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xe0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *p++ = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            *p++ = static_cast<char>(0xf0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            *p++ = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    *p++ = '"';
    out.truncate(p - out.constData());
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

// Past 2^53 a double drops digits, so a value Qt holds as a whole number (a
// byte count, say, read from a file) is written with every digit it has.
void appendJsonNumber(QByteArray &out, const QJsonValue &value)
{
    const double number = value.toDouble();
    if (std::fabs(number) < 9007199254740992.0 || value.toVariant().typeId() != QMetaType::LongLong) {
        appendNumber(out, number);
        return;
    }
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.toInteger());
    out.append(buffer, result.ptr - buffer);
}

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
    case QJsonValue::Double: appendJsonNumber(out, value); break;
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
