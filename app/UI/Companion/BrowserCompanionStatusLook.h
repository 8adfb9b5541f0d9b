#pragma once

#include "Browser/BrowserCompanionConnectionState.h"
#include "UI/Library/LibraryStyle.h"

#include <QColor>
#include <QString>

#include <optional>

// How the companion's connection state shows: the toolbar button's title,
// symbol, tone and help text, and the popover's status dot, word and detail.
struct BrowserCompanionStatusLook
{
    QString title;
    QString symbolName;
    LibraryStyle::Tone tone = LibraryStyle::Tone::secondary;
    QString help;
    QColor dotColor;
    QString statusWord;
    // The failure text or the tab's label; none when nothing is to be said.
    std::optional<QString> detail;

    static BrowserCompanionStatusLook of(const BrowserCompanionConnectionState &state);
};
