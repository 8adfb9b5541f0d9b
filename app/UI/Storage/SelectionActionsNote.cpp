#include "UI/Storage/SelectionActionsNote.h"

namespace SelectionActionsNote {

std::optional<QString> reason(int storedHere, int offloaded)
{
    // One kind alone leaves one of the two in use, and the other's absence
    // follows from what is selected.
    if (storedHere <= 0 || offloaded <= 0)
        return std::nullopt;
    const QString offloadedPart = offloaded == 1 ? QStringLiteral("1 offloaded recording")
                                                 : QStringLiteral("%1 offloaded recordings").arg(offloaded);
    const QString storedPart = storedHere == 1 ? QStringLiteral("1 stored here")
                                               : QStringLiteral("%1 stored here").arg(storedHere);
    return QStringLiteral("Offload and Restore are off: the selection mixes %1 with %2. Select only one "
                          "kind.")
        .arg(offloadedPart, storedPart);
}

} // namespace SelectionActionsNote
