#include "Documents/StrictJson.h"

#include "Session/TandrelJson.h"

#include <cmath>

namespace StrictJson {
namespace {

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QJsonValue required(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        fail(QStringLiteral("The data couldn't be read because the key \"%1\" is missing.").arg(key));
    return value;
}

[[noreturn]] void wrongType(const QString &key, const char *expected)
{
    fail(QStringLiteral("The data couldn't be read because \"%1\" is not %2.")
             .arg(key, QLatin1String(expected)));
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Beyond 2^53 a double can't tell integers apart; Qt keeps the exact
    // 64-bit value for those, so ask it directly.
    if (std::isfinite(number) && std::trunc(number) == number) {
        const qint64 exact = value.toInteger(0);
        if (exact != 0 || number == 0.0)
            return exact;
    }
    return std::nullopt;
}

} // namespace

void fail(const QString &message)
{
    throw DocumentDecodingError(message);
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        wrongType(key, "text");
    return value.toString();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        wrongType(key, "text");
    return value.toString();
}

bool requiredBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isBool())
        wrongType(key, "a truth value");
    return value.toBool();
}

double requiredDouble(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

std::optional<double> optionalDouble(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        wrongType(key, "a number");
    return value.toDouble();
}

qint64 requiredInteger(const QJsonObject &object, const QString &key)
{
    const auto integer = integerOf(required(object, key));
    if (!integer)
        wrongType(key, "a whole number");
    return *integer;
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const auto integer = integerOf(value);
    if (!integer)
        wrongType(key, "a whole number");
    return integer;
}

QJsonObject requiredObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isObject())
        wrongType(key, "an object");
    return value.toObject();
}

QJsonArray requiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        wrongType(key, "a list");
    return value.toArray();
}

std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isArray())
        wrongType(key, "a list");
    return value.toArray();
}

QStringList requiredStringList(const QJsonObject &object, const QString &key)
{
    QStringList result;
    for (const QJsonValue &element : requiredArray(object, key)) {
        if (!element.isString())
            wrongType(key, "a list of texts");
        result.append(element.toString());
    }
    return result;
}

QDateTime requiredDate(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isString())
        wrongType(key, "a date");
    const auto date = TandrelJson::parseDate(value.toString());
    if (!date)
        fail(QStringLiteral("The data couldn't be read because \"%1\" is not a valid ISO 8601 date.")
                 .arg(key));
    return *date;
}

QJsonObject objectElement(const QJsonValue &value, const QString &context)
{
    if (!value.isObject())
        wrongType(context, "a list of objects");
    return value.toObject();
}

} // namespace StrictJson
