#pragma once

#include <QImage>
#include <QWidget>

// A screenshot shown at the width of its pane: never wider than the pane nor than
// the picture itself, never taller than maxHeight, with its proportions kept.
class FittedPicture : public QWidget
{
    Q_OBJECT

public:
    FittedPicture(QImage image, int maxHeight, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The rectangle the picture fills at the current size.
    QRect pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize fittedSize(int width) const;

    QImage m_image;
    int m_maxHeight;
};
