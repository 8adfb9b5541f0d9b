#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// One permission in the checklist: state symbol, name, what it is for and what
// it checks on this system, what to do while it is missing, and one button
// that runs the request (disabled and "Allowed" once granted).
class PermissionRow : public QWidget
{
    Q_OBJECT

public:
    PermissionRow(const QString &title, const QString &detail, const QString &checks, const QString &remedy,
        QWidget *parent = nullptr);

    void setState(bool granted, const QString &actionTitle);
    // What to do while it is missing, when that depends on why.
    void setRemedy(const QString &remedy);
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QPushButton *button() const { return m_button; }
    bool isGranted() const { return m_granted; }
    QLabel *checksLabel() const { return m_checks; }
    QLabel *remedyLabel() const { return m_remedy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_symbol;
    QLabel *m_checks;
    QLabel *m_remedy;
    QPushButton *m_button;
    std::function<void()> m_action;
    bool m_granted = false;
};
