#pragma once

#include "Library/SkillOrigin.h"

#include <QDialog>

#include <functional>
#include <optional>

class LibraryModel;
class QCheckBox;
class QLabel;
class StatusLine;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Save to Skill Library": shows the SKILL.md an interview wrote, proposes a
// folder name, warns when the vault already has that folder, and saves the
// text as a vault skill through the library. onInstalled gets the saved
// skill's name (its slug when the name is empty), once, before the sheet closes.
class SkillInstallSheet : public QDialog
{
    Q_OBJECT

public:
    using RevealAction = std::function<void(const QString &path)>;

    SkillInstallSheet(const QString &skillFile, SkillOrigin origin, LibraryModel *library,
        std::function<void(const QString &)> onInstalled, QWidget *parent = nullptr);

    // Tests replace the file manager.
    void setRevealAction(RevealAction reveal) { m_reveal = std::move(reveal); }

    const QString &skillFile() const { return m_skillFile; }
    const SkillOrigin &origin() const { return m_origin; }
    QLineEdit *nameField() const { return m_name; }
    QCheckBox *overwriteToggle() const { return m_overwrite; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *revealButton() const { return m_revealButton; }
    QString errorText() const;
    QString vaultPathText() const;
    QString previewText() const;
    bool overwriteShown() const;

private:
    void load();
    void recheckExisting();
    void refreshControls();
    void install();
    void fail(const QString &message);

    QString m_skillFile;
    SkillOrigin m_origin;
    LibraryModel *m_library;
    std::function<void(const QString &)> m_onInstalled;
    RevealAction m_reveal;
    QString m_contents;
    std::optional<QString> m_existingSlug;

    StatusLine *m_error;
    QLineEdit *m_name;
    QLabel *m_vaultPath;
    QCheckBox *m_overwrite;
    QPlainTextEdit *m_preview;
    QPushButton *m_revealButton;
    QPushButton *m_save;
};
