#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the recording bar off Tandrel's own windows: placed where it covers
// none of them, and placed again when one of them appears under it (the main
// window brought back during a capture). A bar the user dragged stays where it
// was put.
class RecordingBarPlacement : public QObject
{
    Q_OBJECT

public:
    explicit RecordingBarPlacement(QObject *parent = nullptr);

    // Places `bar` on the screen under the pointer and watches Tandrel's windows.
    void follow(QWidget *bar);
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queueCheck();
    void check();

    QPointer<QWidget> m_bar;
    bool m_draggedByUser = false;
    bool m_checkQueued = false;
};
