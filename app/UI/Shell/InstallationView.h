#pragma once

#include <QWidget>

class QPushButton;

// Shown instead of everything else while the AppImage runs from outside
// ~/Applications and /opt: why it should move, and two buttons.
class InstallationView : public QWidget
{
    Q_OBJECT

public:
    explicit InstallationView(QWidget *parent = nullptr);

    QPushButton *revealButton() const { return m_reveal; }
    QPushButton *quitButton() const { return m_quit; }

signals:
    void revealRequested();
    void quitRequested();

private:
    QPushButton *m_reveal;
    QPushButton *m_quit;
};
