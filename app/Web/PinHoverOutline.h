#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <array>

class QWidget;

// The outline of the element under the pointer while pinning, drawn by
// Tandrel over the web view from the box the page script told: the page's
// own markup and style are never touched, so nothing the page selects or
// observes changes with the hover. Four thin bars just outside the box,
// outside the element's own pixels (and so outside its pin's picture).
class PinHoverOutline final : public QObject
{
public:
    explicit PinHoverOutline(QWidget *view, QObject *parent = nullptr);
    ~PinHoverOutline() override;

    // `box` in the view's coordinates; an empty one hides the outline.
    void showAround(const QRectF &box);
    void hide();
    bool isShown() const;
    // The box outlined now (empty while hidden).
    QRectF box() const { return m_box; }

    static constexpr int width = 2;

private:
    QPointer<QWidget> m_view;
    std::array<QPointer<QWidget>, 4> m_bars;
    QRectF m_box;
};
