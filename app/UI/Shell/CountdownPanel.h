#pragma once

#include <QWidget>

class Announcer;
class QLabel;

// The countdown's face: a rounded translucent square with the number and the
// hint line under it, both readable labels; each number is also announced,
// since the panel never takes the focus a screen reader follows.
class CountdownPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CountdownPanel(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setSubtitle(const QString &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_number;
    QLabel *m_hint;
    Announcer *m_announcer;
};
