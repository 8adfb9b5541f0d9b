#include "Browser/BrowserRecordFields.h"

#include <cmath>

namespace {
std::optional<qint64> asInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || std::fabs(number) >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(number);
}
} // namespace

bool BrowserRecordFields::absent(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    return value.isUndefined() || value.isNull();
}

double BrowserRecordFields::requiredDouble(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isDouble()) {
        fail();
        return 0;
    }
    return value.toDouble();
}

qint64 BrowserRecordFields::requiredInt(const QString &key)
{
    const auto value = asInt(m_object.value(key));
    if (!value) {
        fail();
        return 0;
    }
    return *value;
}

QString BrowserRecordFields::requiredString(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isString()) {
        fail();
        return {};
    }
    return value.toString();
}

std::optional<double> BrowserRecordFields::optionalDouble(const QString &key)
{
    if (absent(key))
        return std::nullopt;
    return requiredDouble(key);
}

std::optional<qint64> BrowserRecordFields::optionalInt(const QString &key)
{
    if (absent(key))
        return std::nullopt;
    return requiredInt(key);
}

std::optional<QString> BrowserRecordFields::optionalString(const QString &key)
{
    if (absent(key))
        return std::nullopt;
    return requiredString(key);
}

std::optional<QJsonObject> BrowserRecordFields::optionalObject(const QString &key)
{
    if (absent(key))
        return std::nullopt;
    return requiredObject(key);
}

std::optional<QJsonObject> BrowserRecordFields::requiredObject(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isObject()) {
        fail();
        return std::nullopt;
    }
    return value.toObject();
}

namespace BrowserRecordJson {
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, static_cast<double>(*value));
}
} // namespace BrowserRecordJson
