#pragma once

#include <QString>

#include <optional>

class EntryHeaderView;
class QPushButton;

// How a skill or prompt editor shows where its edits stand: the save button
// reads "Saving..." while a save runs, "Save" (enabled) with unsaved edits,
// else "Saved"; the header marks the edits unsaved and shows the last save error.
namespace EntrySaveStatus {

void show(QPushButton *save, EntryHeaderView *header, bool unsaved, bool saving,
    const std::optional<QString> &saveError);

} // namespace EntrySaveStatus
