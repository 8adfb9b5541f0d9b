#pragma once

#include <QObject>

// Shift+F10 opens the context menu of the control with the keys, as the Menu
// key does: the key GTK, GNOME and most keyboards without a Menu key offer,
// and the one Orca's users are taught. Qt knows only the Menu key.
class ContextMenuKeys : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ContextMenuKeys(QObject *parent);
};
