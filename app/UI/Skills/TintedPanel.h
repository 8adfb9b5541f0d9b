#pragma once

#include <QFrame>

// The review screens' panel: a rounded rectangle filled with the text colour
// at 8% opacity, content padded `padding` pixels.
class TintedPanel : public QFrame
{
    Q_OBJECT

public:
    explicit TintedPanel(QWidget *parent = nullptr, int radius = 8, int padding = 12);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_radius;
};
