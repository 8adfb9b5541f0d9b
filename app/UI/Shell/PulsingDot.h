#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The red recording dot: swells and fades back and forth while active,
// dimmed and still while the recording is being finished.
class PulsingDot : public QWidget
{
    Q_OBJECT

public:
    explicit PulsingDot(QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_active = false;
    double m_phase = 0.0;
    QVariantAnimation m_pulse;
};
