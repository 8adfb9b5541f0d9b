#include "Browser/BrowserCompanionMessage.h"

#include "Core/TandrelError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

[[noreturn]] void fail(const QString &why)
{
    throw TandrelError(QStringLiteral("The data couldn't be read because %1.").arg(why));
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        fail(QStringLiteral("\"%1\" is not a string").arg(key));
    return value.toString();
}

std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    const double number = value.toDouble(std::nan(""));
    if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) >= 9.2233720368547758e18)
        fail(QStringLiteral("\"%1\" is not an integer").arg(key));
    return static_cast<qint64>(number);
}

BrowserCompanionTab decodeTab(const QJsonValue &value)
{
    if (!value.isObject())
        fail(QStringLiteral("\"tab\" is not an object"));
    const QJsonObject object = value.toObject();
    BrowserCompanionTab tab;
    tab.id = optionalInteger(object, QStringLiteral("id"));
    tab.url = optionalString(object, QStringLiteral("url"));
    tab.title = optionalString(object, QStringLiteral("title"));
    return tab;
}

} // namespace

BrowserCompanionMessage BrowserCompanionMessage::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("it isn't in the correct format (%1)").arg(parseError.errorString()));
    if (!document.isObject())
        fail(QStringLiteral("it isn't a JSON object"));
    const QJsonObject object = document.object();

    BrowserCompanionMessage message;
    const auto schema = optionalInteger(object, QStringLiteral("schema"));
    if (!schema)
        fail(QStringLiteral("\"schema\" is missing"));
    message.schema = *schema;

    message.sessionID = optionalString(object, QStringLiteral("sessionID"));

    const QJsonValue kind = object.value(QStringLiteral("kind"));
    if (!kind.isString())
        fail(QStringLiteral("\"kind\" is missing"));
    const auto parsedKind = BrowserCompanionMessageKinds::fromRawValue(kind.toString());
    if (!parsedKind)
        fail(QStringLiteral("\"%1\" is not a message kind").arg(kind.toString()));
    message.kind = *parsedKind;

    const QJsonValue timestamp = object.value(QStringLiteral("timestamp"));
    if (!timestamp.isDouble())
        fail(QStringLiteral("\"timestamp\" is missing or not a number"));
    message.timestamp = timestamp.toDouble();

    const QJsonValue tab = object.value(QStringLiteral("tab"));
    if (!isAbsent(tab))
        message.tab = decodeTab(tab);

    if (!object.contains(QStringLiteral("payload")))
        fail(QStringLiteral("\"payload\" is missing"));
    message.payload = BrowserJSONValue(object.value(QStringLiteral("payload")));
    return message;
}
