#pragma once

#include <QString>

#include <optional>

// Why the selection leaves Offload Selected… and Restore Selected both out of
// use: a button out of use cannot take the keys, so a screen reader never
// reaches it to hear why; the reason is shown and spoken with the selection.
namespace SelectionActionsNote {

// `storedHere`: selected recordings whose media are on this computer;
// `offloaded`: selected recordings whose media are on an archive.
std::optional<QString> reason(int storedHere, int offloaded);

} // namespace SelectionActionsNote
