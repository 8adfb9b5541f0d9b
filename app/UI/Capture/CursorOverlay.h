#pragma once

#include "Platform/ClickRingPresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>

class ClickRingView;

// Flashes a red ring around the pointer at each documented click; every ring
// fades on its own and is dropped once faded, so quick clicks overlap. Where
// nothing composites, the ring is its outline alone and goes at the fade's end.
class CursorOverlay final : public QObject, public ClickRingPresenter
{
    Q_OBJECT

public:
    static constexpr int fadeMs = 450;

    explicit CursorOverlay(QObject *parent = nullptr);
    // fadeDurationMs: tests slow the fade to look at a ring.
    CursorOverlay(int fadeDurationMs, QObject *parent);
    ~CursorOverlay() override;

    // The ring goes where the pointer is now; the press position is only a hint.
    void flash(QPointF point) override;

    // The rings on screen or fading.
    QList<ClickRingView *> activeWindows() const;

private:
    int m_fadeDurationMs;
    QList<QPointer<ClickRingView>> m_activeWindows;
};
