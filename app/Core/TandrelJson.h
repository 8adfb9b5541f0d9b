#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The library's one JSON dialect, shared by every record and log:
// keys in ascending order, slashes never escaped, integral numbers without a
// fraction, dates as ISO 8601 UTC with whole seconds. Non-finite numbers make
// the encode fail (JsonEncodingError) instead of silently becoming null.
namespace TandrelJson {

// Pretty-printed (two-space indent), no newline after the final bracket.
QByteArray encodePretty(const QJsonValue &value);
// One compact line without the line feed: the form of events.jsonl.
QByteArray encodeLine(const QJsonValue &value);

// Building blocks for encoders that write their bytes directly (the event log
// line, on its hot path): a quoted, escaped string and a shortest round-trip number.
void appendString(QByteArray &out, QStringView text);
void appendNumber(QByteArray &out, double value);

// Lenient read: nullopt for text that is not JSON.
std::optional<QJsonValue> decode(const QByteArray &bytes);
std::optional<QJsonObject> decodeObject(const QByteArray &bytes);
std::optional<QJsonArray> decodeArray(const QByteArray &bytes);

// 2025-03-01T14:05:09Z; the fraction of a second is dropped.
QString formatDate(const QDateTime &date);
// Accepts only the internet date-time form (Z or an hour offset, whole seconds).
std::optional<QDateTime> parseDate(const QString &text);
std::optional<QDateTime> dateField(const QJsonObject &object, const QString &key);

// A Double as the application shows it in texts: shortest round-trip digits,
// ".0" on integral values, exponent form outside [1e-4, 1e16).
QString doubleText(double value);

} // namespace TandrelJson
