#pragma once

#include <QCursor>
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

// While active, a cursor image of the page's own (`cursor: url(…)`) is shown
// as the plain arrow. The display draws the cursor over every blur of the
// page, and an image cursor can be an SVG drawing a field with its value, so
// a recording must never show one. The page's cursor comes back when the
// guard is no longer active.
class PageCursorGuard final : public QObject
{
public:
    // Guards `view` and every widget under it, also those made later.
    explicit PageCursorGuard(QWidget *view, QObject *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    void replace(QWidget *widget);

    QPointer<QWidget> m_view;
    bool m_active = false;
    QHash<QWidget *, QCursor> m_pageCursors;
};
