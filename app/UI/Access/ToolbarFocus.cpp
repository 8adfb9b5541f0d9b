#include "UI/Access/ToolbarFocus.h"

#include <QChildEvent>
#include <QEvent>
#include <QToolBar>
#include <QToolButton>

namespace {

void reach(QObject *child)
{
    auto *button = qobject_cast<QToolButton *>(child);
    if (button && button->focusPolicy() == Qt::NoFocus)
        button->setFocusPolicy(Qt::TabFocus);
}

// Buttons for actions added later are polished before they first show.
class ButtonWatch : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildPolished)
            reach(static_cast<QChildEvent *>(event)->child());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace ToolbarFocus {

void reachByTab(QToolBar *toolbar)
{
    for (QObject *child : toolbar->children())
        reach(child);
    toolbar->installEventFilter(new ButtonWatch(toolbar));
}

} // namespace ToolbarFocus
