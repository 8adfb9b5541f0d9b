#pragma once

#include <QMainWindow>

class QAction;
class QLineEdit;
class StatusLine;
class WebCompanionController;

// The window that hosts the in-app web companion: address, back, forward,
// reload or stop, and "Pin" to pin page elements into the running capture.
// It stays up while Tandrel hides for a recording.
class WebCompanionWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit WebCompanionWindow(WebCompanionController &controller, QWidget *parent = nullptr);

    QLineEdit *addressField() const { return m_address; }
    QAction *backAction() const { return m_back; }
    QAction *forwardAction() const { return m_forward; }
    QAction *reloadAction() const { return m_reload; }
    QAction *pinAction() const { return m_pin; }
    // Says what became of the page when it cannot show it (its renderer ended).
    StatusLine *statusLine() const { return m_status; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void openTypedAddress();
    void showPageEnded();

    WebCompanionController &m_controller;
    QLineEdit *m_address = nullptr;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QAction *m_reload = nullptr;
    QAction *m_pin = nullptr;
    StatusLine *m_status = nullptr;
};
