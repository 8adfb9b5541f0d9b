#pragma once

#include <QColor>
#include <QWidget>

// A filled circle in a status colour (the popover's status and diagnosis
// rows, the install sheet's result block).
class StatusDot : public QWidget
{
    Q_OBJECT

public:
    StatusDot(const QColor &color, int diameter, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_diameter;
};
