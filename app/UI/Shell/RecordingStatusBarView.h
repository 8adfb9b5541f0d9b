#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class PulsingDot;
class RecordingStatusViewModel;

// The floating 340 × 44 recording bar: dot, kind, browser-mode badge, clock,
// a button that brings Tandrel forward and the Stop button, and one status
// line below them while there is one. Frameless, on top, never takes focus;
// dragging its background moves it.
class RecordingStatusBarView : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingStatusBarView(RecordingStatusViewModel *model, QWidget *parent = nullptr);

    QPushButton *stopButton() const { return m_stop; }
    QToolButton *showButton() const { return m_show; }
    QString elapsedText() const;
    QString kindText() const;
    // Empty while the badge is hidden.
    QString badgeText() const;
    bool isDotActive() const;
    // Empty while the status line is hidden; statusText() as shown (elided),
    // fullStatusText() whole.
    QString statusText() const;
    QString fullStatusText() const;

    static constexpr int barWidth = 340;
    static constexpr int barHeight = 44;
    static constexpr double cornerRadius = 12;

signals:
    void stopClicked();
    void showClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void refresh();

    RecordingStatusViewModel *m_model;
    PulsingDot *m_dot;
    QLabel *m_kindIcon;
    QLabel *m_kind;
    QLabel *m_badge;
    QLabel *m_elapsed;
    QLabel *m_status;
    QToolButton *m_show;
    QPushButton *m_stop;
    QPoint m_dragOffset;
};
