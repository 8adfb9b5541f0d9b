#include "UI/Shell/CaptureMenu.h"

#include "UI/Shell/MenuBarContent.h"
#include "UI/Text/MnemonicText.h"

CaptureMenu::CaptureMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
    setStatus(CaptureStatus {});
}

void CaptureMenu::setStatus(const CaptureStatus &status)
{
    clear();
    for (const MenuBarItem &item : MenuBarContent::items(status)) {
        switch (item.kind) {
        case MenuBarItem::Kind::separator:
            addSeparator();
            break;
        case MenuBarItem::Kind::text: {
            QAction *line = addAction(MnemonicText::literal(item.title));
            line->setEnabled(false);
            break;
        }
        case MenuBarItem::Kind::button: {
            QAction *action = addAction(MnemonicText::literal(item.title));
            action->setShortcut(item.shortcut);
            action->setEnabled(item.enabled);
            const MenuBarAction chosenAction = item.action;
            connect(action, &QAction::triggered, this, [this, chosenAction] { emit chosen(chosenAction); });
            break;
        }
        }
    }
}

QAction *CaptureMenu::actionTitled(const QString &title) const
{
    for (QAction *action : actions()) {
        if (action->text() == MnemonicText::literal(title))
            return action;
    }
    return nullptr;
}
