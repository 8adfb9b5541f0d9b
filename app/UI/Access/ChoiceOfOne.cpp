#include "UI/Access/ChoiceOfOne.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>

namespace {

const char *const keeperName = "tandrelChoiceOfOne";

class TabStopKeeper : public QObject
{
public:
    explicit TabStopKeeper(QButtonGroup *group)
        : QObject(group)
        , m_group(group)
    {
        setObjectName(QString::fromLatin1(keeperName));
        connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool checked) {
            if (checked)
                place();
        });
    }

    void place()
    {
        const QList<QAbstractButton *> buttons = m_group->buttons();
        QAbstractButton *chosen = m_group->checkedButton();
        for (QAbstractButton *button : buttons) {
            if (!m_watched.contains(button)) {
                m_watched.append(button);
                button->installEventFilter(this);
            }
            // With nothing chosen yet, the first button is the stop.
            const bool stop = chosen ? button == chosen : button == buttons.first();
            button->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || event->type() != QEvent::KeyPress || !m_group->buttons().contains(button))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) != Qt::NoModifier)
            return false;
        const bool mirrored = button->layoutDirection() == Qt::RightToLeft;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Left:
            step = mirrored ? 1 : -1;
            break;
        case Qt::Key_Right:
            step = mirrored ? -1 : 1;
            break;
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        default:
            return false;
        }
        const QList<QAbstractButton *> buttons = m_group->buttons();
        const qsizetype next = buttons.indexOf(button) + step;
        if (next >= 0 && next < buttons.size() && buttons[next]->isEnabled() && buttons[next]->isVisible()) {
            QAbstractButton *to = buttons[next];
            // Chosen as a press chooses it, so whoever listens for presses hears it.
            if (!to->isChecked())
                to->click();
            to->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        }
        return true;
    }

private:
    QButtonGroup *m_group;
    QList<QAbstractButton *> m_watched;
};

} // namespace

namespace ChoiceOfOne {

void keepOneTabStop(QButtonGroup *group)
{
    auto *keeper = static_cast<TabStopKeeper *>(
        group->findChild<QObject *>(QString::fromLatin1(keeperName), Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new TabStopKeeper(group);
    keeper->place();
}

} // namespace ChoiceOfOne
