#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Calls back once, after a top-level widget's first frame has been painted
// and handed to the window system: work that must not delay that frame
// (loading the media libraries, checking the microphone) starts from here.
// The window's first expose paints and flushes at once; the call comes from
// the event loop right after that expose is handled. Install it before the
// widget is first shown; it deletes itself once it has called back.
class FirstFrameWatch : public QObject
{
    Q_OBJECT

public:
    static void install(QWidget *window, std::function<void()> presented);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FirstFrameWatch(QWidget *window, std::function<void()> presented);

    std::function<void()> m_presented;
    bool m_exposed = false;
};
