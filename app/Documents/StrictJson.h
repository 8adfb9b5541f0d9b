#pragma once

#include "Documents/DocumentDecodingError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Strict field readers for document records: a required key that is missing
// or of the wrong type, or an optional key of the wrong type, raises
// DocumentDecodingError; an optional key given as null counts as absent.
namespace StrictJson {

QString requiredString(const QJsonObject &object, const QString &key);
std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
bool requiredBool(const QJsonObject &object, const QString &key);
double requiredDouble(const QJsonObject &object, const QString &key);
std::optional<double> optionalDouble(const QJsonObject &object, const QString &key);
qint64 requiredInteger(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
QJsonObject requiredObject(const QJsonObject &object, const QString &key);
QJsonArray requiredArray(const QJsonObject &object, const QString &key);
std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key);
QStringList requiredStringList(const QJsonObject &object, const QString &key);
// ISO 8601 UTC text with whole seconds, as the shared encoder writes it.
QDateTime requiredDate(const QJsonObject &object, const QString &key);
// An element of an array that must be an object.
QJsonObject objectElement(const QJsonValue &value, const QString &context);

[[noreturn]] void fail(const QString &message);

} // namespace StrictJson
