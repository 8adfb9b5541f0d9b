#pragma once

#include <QString>

#include <optional>

// The parts of one installed .desktop file that identify an application.
struct DesktopEntry
{
    QString id; // file name without ".desktop" ("org.gnome.gedit")
    std::optional<QString> name; // Name, localized when the file has it
    std::optional<QString> startupWmClass;
    std::optional<QString> executable; // base name of Exec's program

    bool operator==(const DesktopEntry &) const = default;
};
