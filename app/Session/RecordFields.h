#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QString>

#include <optional>

// Strict field readers shared by the records' fromJson. Each returns false when
// the record must fail: a required key missing or null, or any present value of
// the wrong type. An optional key given as null counts as absent.
namespace RecordFields {

bool readString(const QJsonObject &object, const QString &key, QString &out);
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out);
bool readBool(const QJsonObject &object, const QString &key, bool &out);
bool readOptionalBool(const QJsonObject &object, const QString &key, std::optional<bool> &out);
bool readDouble(const QJsonObject &object, const QString &key, double &out);
bool readOptionalDouble(const QJsonObject &object, const QString &key, std::optional<double> &out);
// Whole numbers only: a value with a fraction fails.
bool readInteger(const QJsonObject &object, const QString &key, qint64 &out);
bool readOptionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out);
// ISO 8601 UTC, whole seconds (TandrelJson::parseDate).
bool readDate(const QJsonObject &object, const QString &key, QDateTime &out);
bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out);

// An array of strings; any other element type fails.
bool readOptionalStringList(const QJsonObject &object, const QString &key, std::optional<QStringList> &out);
// An object whose values are all strings.
bool readOptionalStringMap(const QJsonObject &object, const QString &key,
                           std::optional<QMap<QString, QString>> &out);

// A number value that holds a whole number representable as qint64.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace RecordFields
