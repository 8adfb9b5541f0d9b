#pragma once

#include "Model/LibrarySelection.h"
#include "UI/Library/LibraryStyle.h"

#include <QString>

#include <optional>

// What one row of the main window's sidebar shows: a section header, a
// destination, the "New Project" button's place, a project, a step, a
// recording or a section's empty text.
struct SidebarRow
{
    enum class Kind { header, destination, newProject, project, step, session, emptyText };

    Kind kind = Kind::header;
    QString title;
    // Symbol before the title; none for headers, empty texts and the button's place.
    QString symbol;
    // The second line under the title; empty for none.
    QString caption;
    // Symbol before the caption ("externaldrive" before "Media archived").
    QString captionSymbol;
    LibraryStyle::Tone captionTone = LibraryStyle::Tone::secondary;
    bool monospacedCaption = false;
    // Text at the trailing edge (a count, "Manual").
    QString trailing;
    QString tooltip;
    // What choosing the row selects; none for rows that cannot be selected.
    std::optional<LibrarySelection> selection;
    // Projects only: whether its steps are listed under it.
    bool isExpanded = false;
    // 0 for headers and the install row, 1 for rows in a section, 2 for steps.
    int level = 1;
};
