#pragma once

#include <QLabel>

// Tandrel's own icon at 64 × 64; dragging it carries the running AppImage (or
// executable) as a file URL, for dropping into a file manager or launcher.
class AppDragIcon : public QLabel
{
    Q_OBJECT

public:
    explicit AppDragIcon(QWidget *parent = nullptr);

    // The file the drag carries.
    static QString draggedFile();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint m_pressAt;
};
