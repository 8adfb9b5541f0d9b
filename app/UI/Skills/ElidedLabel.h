#pragma once

#include <QLabel>

// One line of plain text that is cut with an ellipsis where it does not fit
// (in the middle by default) and never wraps; the whole text is its tooltip.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
    explicit ElidedLabel(
        const QString &text, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    // What fits in the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateShown();

    QString m_fullText;
    Qt::TextElideMode m_mode;
};
