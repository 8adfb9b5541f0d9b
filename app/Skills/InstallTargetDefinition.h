#pragma once

#include "Skills/InstallTargetKind.h"

#include <QString>
#include <QUrl>

#include <optional>

// One agent tool a package can be handed over to: where it keeps its skills
// on this computer (none for a tool without a local folder) and how to install.
struct InstallTargetDefinition
{
    InstallTargetKind kind = InstallTargetKind::claude;
    QString title;
    QString subtitle;
    // Absolute path, no trailing "/".
    std::optional<QString> folderURL;
    // Given only to the target without a folder.
    std::optional<QUrl> docsURL;
    QString installHint;

    InstallTargetKind id() const { return kind; }
    bool operator==(const InstallTargetDefinition &other) const = default;
};
