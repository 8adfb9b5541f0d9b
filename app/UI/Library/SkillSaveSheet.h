#pragma once

#include "Session/SkillOrigin.h"

#include <QDialog>

#include <functional>

class LibraryModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Saves an interview's SKILL.md into the skill vault under a name the user
// chooses; an existing skill of that name is replaced only with "Overwrite".
// A small stand-in until the skill library's own install sheet takes its place.
class SkillSaveSheet : public QDialog
{
    Q_OBJECT

public:
    SkillSaveSheet(const QString &skillFile, SkillOrigin origin, LibraryModel *library,
        std::function<void(const QString &)> onInstalled, QWidget *parent = nullptr);

    const QString &skillFile() const { return m_skillFile; }
    const SkillOrigin &origin() const { return m_origin; }
    QLineEdit *nameField() const { return m_name; }
    QCheckBox *overwriteToggle() const { return m_overwrite; }
    QPushButton *saveButton() const { return m_save; }
    QString errorText() const;

    // The name proposed for a SKILL.md text: its front matter "name", else its
    // first "# " heading, else "New Skill".
    static QString proposedName(const QString &text);

private:
    void save();

    QString m_skillFile;
    SkillOrigin m_origin;
    LibraryModel *m_library;
    std::function<void(const QString &)> m_onInstalled;
    QString m_text;
    bool m_readable = false;
    QLineEdit *m_name;
    QCheckBox *m_overwrite;
    QLabel *m_error;
    QPushButton *m_save;
};
