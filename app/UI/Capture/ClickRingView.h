#pragma once

#include <QWidget>

// One flash of the click ring: a small frameless window that stays on top,
// takes no focus and lets every click through to what lies beneath.
class ClickRingView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidePixels = 120;

    explicit ClickRingView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
