#include "UI/Shell/SelectableOnPress.h"

#include <QEvent>
#include <QLabel>

void SelectableOnPress::install(QLabel *label)
{
    new SelectableOnPress(label);
}

SelectableOnPress::SelectableOnPress(QLabel *label)
    : QObject(label)
{
    label->setCursor(Qt::IBeamCursor);
    label->installEventFilter(this);
}

bool SelectableOnPress::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
        || type == QEvent::ContextMenu) {
        auto *label = static_cast<QLabel *>(watched);
        label->removeEventFilter(this);
        // Before the label handles the event: the press begins the selection.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}
