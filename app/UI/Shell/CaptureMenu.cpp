#include "UI/Shell/CaptureMenu.h"

#include "UI/Shell/MenuBarContent.h"
#include "UI/Text/MnemonicText.h"

CaptureMenu::CaptureMenu(const QString &title, QWidget *parent)
    : QMenu(title, parent)
{
    setStatus(CaptureStatus {});
}

namespace {

// What a row's action stands for, kept on it: a row of the same kind and
// action is the same row in another state.
int rowKey(MenuBarItem::Kind kind, MenuBarAction action)
{
    return static_cast<int>(kind) * 1000 + static_cast<int>(action);
}

} // namespace

void CaptureMenu::setStatus(const CaptureStatus &status)
{
    const std::vector<MenuBarItem> rows = MenuBarContent::items(status);
    // The same rows in another state (a status line's text, a row enabled or
    // not) are changed in place: a menu open meanwhile keeps the row under
    // the pointer or the keys, and the row chosen is the one that fires.
    const QList<QAction *> current = actions();
    bool sameRows = current.size() == qsizetype(rows.size());
    for (qsizetype i = 0; sameRows && i < current.size(); ++i)
        sameRows = current[i]->data().toInt() == rowKey(rows[size_t(i)].kind, rows[size_t(i)].action);
    if (sameRows) {
        for (qsizetype i = 0; i < current.size(); ++i) {
            const MenuBarItem &item = rows[size_t(i)];
            if (item.kind == MenuBarItem::Kind::separator)
                continue;
            current[i]->setText(MnemonicText::literal(item.title));
            if (item.kind == MenuBarItem::Kind::button) {
                current[i]->setShortcut(item.shortcut);
                current[i]->setEnabled(item.enabled);
            }
        }
        return;
    }
    clear();
    for (const MenuBarItem &item : rows) {
        QAction *row = nullptr;
        switch (item.kind) {
        case MenuBarItem::Kind::separator:
            row = addSeparator();
            break;
        case MenuBarItem::Kind::text: {
            row = addAction(MnemonicText::literal(item.title));
            row->setEnabled(false);
            break;
        }
        case MenuBarItem::Kind::button: {
            row = addAction(MnemonicText::literal(item.title));
            row->setShortcut(item.shortcut);
            row->setEnabled(item.enabled);
            const MenuBarAction chosenAction = item.action;
            connect(row, &QAction::triggered, this, [this, chosenAction] { emit chosen(chosenAction); });
            break;
        }
        }
        row->setData(rowKey(item.kind, item.action));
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
