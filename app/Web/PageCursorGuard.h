#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// While active, the pointer shows the plain arrow wherever it is over the
// page's view. The display draws the cursor over every blur of the page, and
// a page's cursor image (`cursor: url(…)`) can be an SVG that draws a field
// with its value. The engine sets the page's cursor on the window itself, out
// of any widget's reach, so the arrow is the application's override while the
// pointer is inside the view; the page's cursor comes back when the guard is
// no longer active or the pointer leaves.
class PageCursorGuard final : public QObject
{
public:
    explicit PageCursorGuard(QWidget *view, QObject *parent = nullptr);
    ~PageCursorGuard() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void override(bool on);

    QPointer<QWidget> m_view;
    bool m_active = false;
    bool m_overriding = false;
};
