#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// Asks for one name. Hands the text to onSave exactly as typed (no trimming,
// no check) and closes on Save or Return; Cancel and Escape close without a call.
class NameSheet : public QDialog
{
    Q_OBJECT

public:
    NameSheet(const QString &title, const QString &label, const QString &value,
        std::function<void(const QString &)> onSave, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString title() const { return m_title; }

private:
    QString m_title;
    QLineEdit *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
    std::function<void(const QString &)> m_onSave;
};
