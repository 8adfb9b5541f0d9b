#include "UI/Access/QuietFocus.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

QAccessible::UpdateHandler passedTo = nullptr;
bool installed = false;
const QObject *leaving = nullptr;

void allButTheLeavingFocus(QAccessibleEvent *event);

void install()
{
    if (!installed) {
        passedTo = QAccessible::installUpdateHandler(&allButTheLeavingFocus);
        installed = true;
    }
}

// A control being left, whose focus is not told until the keys land elsewhere.
class HeldBack : public QObject
{
public:
    explicit HeldBack(QWidget *left)
        : QObject(QCoreApplication::instance())
        , m_left(left)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (now && now != m_left && now->window() == m_left->window())
                end(false);
        });
        connect(left, &QObject::destroyed, this, [this] { end(false); });
        qApp->installEventFilter(this);
    }

    bool holds(const QObject *object) const { return m_left && object == m_left.data(); }

    void end(bool tellWhereTheKeysAre);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_left.data() && event->type() == QEvent::Hide)
            end(false);
        else if (event->type() == QEvent::KeyPress && watched->isWindowType())
            end(true);
        return false;
    }

private:
    QPointer<QWidget> m_left;
};

HeldBack *held = nullptr;

void uninstall()
{
    if (installed && !leaving && !held) {
        QAccessible::installUpdateHandler(passedTo);
        passedTo = nullptr;
        installed = false;
    }
}

void HeldBack::end(bool tellWhereTheKeysAre)
{
    if (held != this)
        return;
    held = nullptr;
    qApp->removeEventFilter(this);
    uninstall();
    if (tellWhereTheKeysAre && m_left && m_left->hasFocus() && m_left->isVisible()) {
        QAccessibleEvent focus(m_left, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    deleteLater();
}

void allButTheLeavingFocus(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->object()
        && (event->object() == leaving || (held && held->holds(event->object()))))
        return;
    // Handed on as Qt would have: through whoever handled it before.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

} // namespace

namespace QuietFocus {

void clear(QWidget *widget)
{
    if (!widget || leaving)
        return;
    leaving = widget;
    install();
    widget->clearFocus();
    leaving = nullptr;
    uninstall();
}

void holdBack(QWidget *left)
{
    if (!left)
        return;
    letGo();
    held = new HeldBack(left);
    install();
}

void letGo()
{
    if (held)
        held->end(true);
}

} // namespace QuietFocus
