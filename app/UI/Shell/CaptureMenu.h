#pragma once

#include "UI/Shell/CaptureStatus.h"
#include "UI/Shell/MenuBarAction.h"

#include <QMenu>

// A QMenu that shows the capture menu's rows for the current state and
// reports the chosen action. The tray icon and the main window each carry one;
// both follow the capture state: rows changed in place while the menu keeps
// its shape (an open menu keeps the row under the pointer), rebuilt when not.
class CaptureMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CaptureMenu(const QString &title, QWidget *parent = nullptr);

    void setStatus(const CaptureStatus &status);
    // The action of the row with this title, for tests and the menu bar.
    QAction *actionTitled(const QString &title) const;

signals:
    void chosen(MenuBarAction action);
};
