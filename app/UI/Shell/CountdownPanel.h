#pragma once

#include <QWidget>

// The countdown's face: a rounded translucent square with the number and the
// hint line under it.
class CountdownPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CountdownPanel(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setSubtitle(const QString &subtitle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_subtitle;
};
