#pragma once

#include <QObject>

class QWidget;

// Every window of Tandrel but the main one closes with Ctrl+W, and with Escape
// (a sheet as its Cancel does): Settings, the web companion, the sheets. The
// keys close a window only when nothing inside it took them first: a terminal
// keeps both for its program, a field or list that uses Escape keeps it, and a
// window without a close button (an update in progress) stays. In a dialog
// Ctrl+W is Escape: it closes every dialog that Escape closes.
class WindowCloseKeys : public QObject
{
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void installEverywhere();
    // Escape stays with what `window` shows (a web page closes its own popups
    // with it); Ctrl+W still closes the window.
    static void leaveEscapeTo(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowCloseKeys(QObject *parent);
};
