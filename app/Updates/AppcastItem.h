#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// One release of the update feed.
struct AppcastItem
{
    QString title;
    // The build's version, compared with ours; displayVersion is shown.
    QString version;
    QString displayVersion;
    // The AppImage to download, its size and its Ed25519 signature (base64).
    QUrl downloadUrl;
    qint64 lengthBytes = 0;
    QString edSignature;
    std::optional<QUrl> releaseNotesUrl;
    // An item that must be downloaded by hand carries only a page address.
    std::optional<QUrl> informationUrl;

    bool isInformationOnly() const { return !downloadUrl.isValid() && informationUrl.has_value(); }
};
