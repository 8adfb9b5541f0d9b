#pragma once

#include "UI/Shell/MenuBarAction.h"

#include <QKeySequence>
#include <QString>

// One row of the capture menu: a line of text, a button or a separator.
struct MenuBarItem
{
    enum class Kind { text, button, separator };

    Kind kind = Kind::button;
    QString title;
    QKeySequence shortcut;
    bool enabled = true;
    MenuBarAction action = MenuBarAction::none;

    bool operator==(const MenuBarItem &other) const = default;
};
