#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The native-messaging host manifest a browser reads to start our host.
struct ChromeNativeHostManifest
{
    static constexpr const char *kHostName = "com.olvaquin.tandrel.browser_companion";

    QString name;
    QString description;
    QString path;
    QString type;
    QStringList allowedOrigins;

    QJsonObject toJson() const;
    // All five keys required.
    static std::optional<ChromeNativeHostManifest> fromJson(const QJsonObject &object);
    static QString fileName() { return QString::fromLatin1(kHostName) + QStringLiteral(".json"); }
    bool operator==(const ChromeNativeHostManifest &) const = default;
};
