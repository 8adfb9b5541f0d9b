#include "Browser/BrowserJSONValue.h"

#include "Core/TandrelJson.h"

#include <QJsonObject>

#include <cmath>
#include <charconv>

QJsonValue BrowserJSONValue::member(const QString &key) const
{
    if (!m_value.isObject())
        return QJsonValue(QJsonValue::Undefined);
    return m_value.toObject().value(key);
}

QString BrowserJSONValue::numberText(double value)
{
    return TandrelJson::doubleText(value);
}

std::optional<QString> BrowserJSONValue::scalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: return numberText(value.toDouble());
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return std::nullopt;
    }
}

std::optional<QString> BrowserJSONValue::string(const QString &key) const
{
    return scalarText(member(key));
}

std::optional<double> BrowserJSONValue::number(const QString &key) const
{
    const QJsonValue value = member(key);
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    // The whole text must spell the number; from_chars ignores the process locale.
    const QByteArray text = value.toString().toUtf8();
    const char *begin = text.constData();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-')
        ++begin;
    double parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return parsed;
}

std::optional<qint64> BrowserJSONValue::integer(const QString &key) const
{
    const auto value = number(key);
    // A member that cannot become a 64-bit integer counts as missing.
    if (!value || !std::isfinite(*value) || *value >= 9223372036854775808.0
        || *value < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*value));
}

std::optional<BrowserJSONValue> BrowserJSONValue::object(const QString &key) const
{
    const QJsonValue value = member(key);
    if (!value.isObject())
        return std::nullopt;
    return BrowserJSONValue(value);
}

QMap<QString, QString> BrowserJSONValue::stringDictionary() const
{
    QMap<QString, QString> result;
    if (!m_value.isObject())
        return result;
    const QJsonObject object = m_value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (const auto text = scalarText(it.value()))
            result.insert(it.key(), *text);
    }
    return result;
}
