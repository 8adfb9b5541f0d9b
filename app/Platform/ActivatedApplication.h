#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// An application that came to the front: its display name and desktop-file id.
struct ActivatedApplication
{
    std::optional<QString> name;
    std::optional<QString> desktopId;

    bool operator==(const ActivatedApplication &) const = default;
};

Q_DECLARE_METATYPE(ActivatedApplication)
