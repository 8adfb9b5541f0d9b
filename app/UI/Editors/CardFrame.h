#pragma once

#include <QWidget>

// A rounded card behind a group of rows, tinted with the text colour (or a
// given colour) at a low opacity, as the review brief screen's rows are.
class CardFrame : public QWidget
{
    Q_OBJECT

public:
    explicit CardFrame(double fillOpacity, QWidget *parent = nullptr, qreal radius = 8);

    void setFillOpacity(double opacity);
    double fillOpacity() const { return m_opacity; }
    // The tint; the palette's text colour when none is set.
    void setTint(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_opacity;
    qreal m_radius;
    QColor m_tint;
};
