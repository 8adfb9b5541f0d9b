#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// An application that came to the front: its display name and desktop-file id.
struct ActivatedApplication
{
    std::optional<QString> name;
    std::optional<QString> desktopId;
    // Tandrel itself came to the front (its main window brought back during a
    // capture): not a switch in the recorded work.
    bool isThisProcess = false;

    bool operator==(const ActivatedApplication &) const = default;
};

Q_DECLARE_METATYPE(ActivatedApplication)
