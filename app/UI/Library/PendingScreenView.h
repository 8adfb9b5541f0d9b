#pragma once

#include <QWidget>

class QLabel;

// Stands where a screen that is not built yet will go: names the screen and
// what is selected, so the selection is never a blank pane.
class PendingScreenView : public QWidget
{
    Q_OBJECT

public:
    explicit PendingScreenView(QWidget *parent = nullptr);

    void setContent(const QString &title, const QString &selectionName);
    QString title() const;
    QString detail() const;

private:
    QLabel *m_title;
    QLabel *m_detail;
};
