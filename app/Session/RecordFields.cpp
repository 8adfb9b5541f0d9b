#include "Session/RecordFields.h"

#include "Session/TandrelJson.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace RecordFields {
namespace {

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // Past 2^53 doubles lose digits; Qt keeps large integers exactly, so ask it.
    if (std::fabs(number) >= 9007199254740992.0) {
        const qint64 exact = value.toInteger(0);
        if (static_cast<double>(exact) != number)
            return std::nullopt;
        return exact;
    }
    return static_cast<qint64>(number);
}

bool readString(const QJsonObject &object, const QString &key, QString &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool readBool(const QJsonObject &object, const QString &key, bool &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readOptionalBool(const QJsonObject &object, const QString &key, std::optional<bool> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool readDouble(const QJsonObject &object, const QString &key, double &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool readOptionalDouble(const QJsonObject &object, const QString &key, std::optional<double> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool readInteger(const QJsonObject &object, const QString &key, qint64 &out)
{
    const auto number = wholeNumber(object.value(key));
    if (!number)
        return false;
    out = *number;
    return true;
}

bool readOptionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    const auto number = wholeNumber(value);
    if (!number)
        return false;
    out = *number;
    return true;
}

bool readDate(const QJsonObject &object, const QString &key, QDateTime &out)
{
    const auto date = TandrelJson::dateField(object, key);
    if (!date)
        return false;
    out = *date;
    return true;
}

bool readOptionalDate(const QJsonObject &object, const QString &key, std::optional<QDateTime> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    const auto date = TandrelJson::dateField(object, key);
    if (!date)
        return false;
    out = *date;
    return true;
}

bool readOptionalStringList(const QJsonObject &object, const QString &key, std::optional<QStringList> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isArray())
        return false;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return false;
        strings << element.toString();
    }
    out = std::move(strings);
    return true;
}

bool readOptionalStringMap(const QJsonObject &object, const QString &key,
                           std::optional<QMap<QString, QString>> &out)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isObject())
        return false;
    const QJsonObject map = value.toObject();
    QMap<QString, QString> values;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.value().isString())
            return false;
        values.insert(it.key(), it.value().toString());
    }
    out = std::move(values);
    return true;
}

} // namespace RecordFields
