#pragma once

#include "Core/RecordFieldFailure.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The one strict field reader of every record's fromJson. Each returns false
// when the record must fail: a required key missing or null, or any present
// value of the wrong type. An optional key given as null counts as absent.
// Records whose errors name the key pass a RecordFieldFailure, filled on false.
namespace RecordFields {

bool readString(
    const QJsonObject &object, const QString &key, QString &out, RecordFieldFailure *failure = nullptr);
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out,
    RecordFieldFailure *failure = nullptr);
bool readBool(
    const QJsonObject &object, const QString &key, bool &out, RecordFieldFailure *failure = nullptr);
bool readOptionalBool(const QJsonObject &object, const QString &key, std::optional<bool> &out,
    RecordFieldFailure *failure = nullptr);
bool readDouble(
    const QJsonObject &object, const QString &key, double &out, RecordFieldFailure *failure = nullptr);
bool readOptionalDouble(const QJsonObject &object, const QString &key, std::optional<double> &out,
    RecordFieldFailure *failure = nullptr);
// Whole numbers only: a value with a fraction fails.
bool readInteger(
    const QJsonObject &object, const QString &key, qint64 &out, RecordFieldFailure *failure = nullptr);
bool readOptionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out,
    RecordFieldFailure *failure = nullptr);
// ISO 8601 UTC, whole seconds (TandrelJson::parseDate).
bool readDate(
    const QJsonObject &object, const QString &key, QDateTime &out, RecordFieldFailure *failure = nullptr);
bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out,
    RecordFieldFailure *failure = nullptr);

bool readObject(
    const QJsonObject &object, const QString &key, QJsonObject &out, RecordFieldFailure *failure = nullptr);
bool readOptionalObject(const QJsonObject &object, const QString &key, std::optional<QJsonObject> &out,
    RecordFieldFailure *failure = nullptr);
bool readArray(
    const QJsonObject &object, const QString &key, QJsonArray &out, RecordFieldFailure *failure = nullptr);
bool readOptionalArray(const QJsonObject &object, const QString &key, std::optional<QJsonArray> &out,
    RecordFieldFailure *failure = nullptr);
// An array of objects; any other element type fails.
bool readObjectList(const QJsonObject &object, const QString &key, QList<QJsonObject> &out,
    RecordFieldFailure *failure = nullptr);
bool readOptionalObjectList(const QJsonObject &object, const QString &key,
    std::optional<QList<QJsonObject>> &out, RecordFieldFailure *failure = nullptr);
// The elements of a top-level array, all objects; key names the list in a failure.
bool readObjectElements(const QJsonArray &array, const QString &key, QList<QJsonObject> &out,
    RecordFieldFailure *failure = nullptr);

// An array of strings; any other element type fails.
bool readStringList(
    const QJsonObject &object, const QString &key, QStringList &out, RecordFieldFailure *failure = nullptr);
bool readOptionalStringList(const QJsonObject &object, const QString &key, std::optional<QStringList> &out,
    RecordFieldFailure *failure = nullptr);
// An object whose values are all strings.
bool readStringMap(const QJsonObject &object, const QString &key, QMap<QString, QString> &out,
    RecordFieldFailure *failure = nullptr);
bool readOptionalStringMap(const QJsonObject &object, const QString &key,
    std::optional<QMap<QString, QString>> &out, RecordFieldFailure *failure = nullptr);

// A number value that holds a whole number representable as qint64.
std::optional<qint64> wholeNumber(const QJsonValue &value);

// Writers' counterpart of the optional reads: the key only when there is a value.
void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void insertOptional(QJsonObject &object, const QString &key, const std::optional<double> &value);
void insertOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value);

} // namespace RecordFields
