#include "UI/Skills/EntrySaveStatus.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Skills/EntryHeaderView.h"

#include <QPushButton>

namespace EntrySaveStatus {

void show(QPushButton *save, EntryHeaderView *header, bool unsaved, bool saving,
    const std::optional<QString> &saveError)
{
    save->setText(saving ? QStringLiteral("Saving...")
            : unsaved    ? QStringLiteral("Save")
                         : QStringLiteral("Saved"));
    save->setIcon(
        SymbolIcon::icon(unsaved ? QStringLiteral("tray.and.arrow.down") : QStringLiteral("checkmark.seal")));
    save->setEnabled(unsaved && !saving);
    header->setUnsaved(unsaved);
    header->setSaveError(saveError);
}

} // namespace EntrySaveStatus
