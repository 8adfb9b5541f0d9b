#include "Browser/ChromeNativeHostManifest.h"

#include <QJsonArray>

QJsonObject ChromeNativeHostManifest::toJson() const
{
    return { { QStringLiteral("name"), name },
             { QStringLiteral("description"), description },
             { QStringLiteral("path"), path },
             { QStringLiteral("type"), type },
             { QStringLiteral("allowed_origins"), QJsonArray::fromStringList(allowedOrigins) } };
}

std::optional<ChromeNativeHostManifest> ChromeNativeHostManifest::fromJson(const QJsonObject &object)
{
    for (const char *key : { "name", "description", "path", "type" }) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    const QJsonValue origins = object.value(QStringLiteral("allowed_origins"));
    if (!origins.isArray())
        return std::nullopt;
    ChromeNativeHostManifest manifest;
    manifest.name = object.value(QStringLiteral("name")).toString();
    manifest.description = object.value(QStringLiteral("description")).toString();
    manifest.path = object.value(QStringLiteral("path")).toString();
    manifest.type = object.value(QStringLiteral("type")).toString();
    for (const QJsonValue &origin : origins.toArray()) {
        if (!origin.isString())
            return std::nullopt;
        manifest.allowedOrigins.append(origin.toString());
    }
    return manifest;
}
