#pragma once

#include <QRegion>
#include <QWidget>

// One flash of the click ring: a small frameless window that stays on top,
// takes no focus and lets every click through to what lies beneath.
class ClickRingView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidePixels = 120;

    // How the ring can show. A compositing manager blends a translucent disc
    // over the screen and fades it; without one nothing is translucent, so the
    // window is cut to the ring's outline and what was clicked shows inside it.
    enum class Look { translucentDisc, outlineOnly };

    explicit ClickRingView(Look look, QWidget *parent = nullptr);

    Look look() const { return m_look; }
    // The window's shape, in its own coordinates.
    static QRegion shapeFor(Look look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
};
