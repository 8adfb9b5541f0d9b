#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the update engine needs to know about this installation.
struct UpdateConfiguration
{
    QUrl feedUrl;
    // Base64 Ed25519 public key that signs every release.
    QString publicKey;
    QString currentVersion;
    // The AppImage file that an update replaces.
    QString appImagePath;
    // Asks the application to end and to start `appImagePath` once it has;
    // false when the application keeps running (the quit was refused).
    std::function<bool(const QString &appImagePath)> terminateAndRelaunch;
    // Where the automatic-checks answer is kept (a QSettings key).
    QString automaticChecksKey = QStringLiteral("updates/automaticChecks");
};
