#pragma once

#include "Platform/ClickRingPresenter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

class ClickRingView;

// Flashes a red ring around the pointer at each documented click; every ring
// fades on its own and is dropped once faded, so quick flashes overlap, unless
// the next click's picture clears them first. Where nothing composites, the
// ring is its outline alone and goes at the fade's end.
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
    QList<QRect> clear() override;

    // The rings on screen or fading.
    QList<ClickRingView *> activeWindows() const;

private:
    // How long after a ring went its place is still reported by clear().
    static constexpr int lingerMs = 1000;
    struct GoneRing
    {
        QRect area;
        QElapsedTimer since;
    };
    void takeOff(ClickRingView *ring);

    int m_fadeDurationMs;
    QList<QPointer<ClickRingView>> m_activeWindows;
    QList<GoneRing> m_gone;
};
