#pragma once

#include "Updates/AppcastItem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The update feed: an RSS 2.0 channel whose items describe releases with the
// widely used "sparkle" namespace (version, shortVersionString,
// releaseNotesLink, an enclosure with url, length and edSignature).
namespace Appcast {

// Items in feed order; an item without a version is skipped. nullopt with
// `error` set when the document is not a readable feed.
std::optional<std::vector<AppcastItem>> parse(const QByteArray &xml, QString *error);

// The newest item whose version is above `currentVersion`, if any.
std::optional<AppcastItem> bestUpdate(const std::vector<AppcastItem> &items, const QString &currentVersion);

} // namespace Appcast
