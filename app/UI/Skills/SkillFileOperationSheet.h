#pragma once

#include "UI/Skills/SkillFileOperation.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

// Asks for the path of a new file or folder, or the new path of an entry.
// "Save" hands the text over as typed and closes, whatever the outcome.
class SkillFileOperationSheet : public QDialog
{
    Q_OBJECT

public:
    SkillFileOperationSheet(const SkillFileOperation &operation, std::function<void(const QString &)> onSave,
        QWidget *parent = nullptr);

    const SkillFileOperation &operation() const { return m_operation; }
    QLineEdit *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }

private:
    SkillFileOperation m_operation;
    QLineEdit *m_field;
    QPushButton *m_save;
};
