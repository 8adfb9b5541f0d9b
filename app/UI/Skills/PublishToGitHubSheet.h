#pragma once

#include "Library/Skill.h"
#include "Skills/GitHubPublishOptions.h"
#include "UI/Access/StatusLine.h"
#include "UI/Skills/PublishSheetFactory.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SegmentedPicker;

// The window-modal sheet that publishes one vault skill to GitHub, or pushes
// an update for a skill already published. The publisher runs on a worker
// thread and outlives the sheet: Cancel only hides it, and a later success
// still reaches onPublished while the presenting widget lives.
class PublishToGitHubSheet : public QDialog
{
    Q_OBJECT

public:
    // Blocking; options are none for an update. Throws what the publisher throws.
    using Runner
        = std::function<void(const Skill &skill, const std::optional<GitHubPublishOptions> &options)>;

    // Without a runner, GitHubSkillPublisher does the work.
    PublishToGitHubSheet(
        const Skill &skill, std::function<void()> onPublished, QWidget *parent = nullptr, Runner runner = {});

    // What the library browser hands the skill editor.
    static PublishSheetFactory factory();

    static constexpr int previewRowLimit = 12;

    bool isPublished() const;
    bool isPublishing() const { return m_isPublishing; }
    const std::optional<QString> &error() const { return m_error; }
    // The options the primary button would send now.
    GitHubPublishOptions options() const;
    void publish();

    QLabel *heading() const { return m_heading; }
    QLineEdit *repoNameField() const { return m_repoName; }
    QLineEdit *descriptionField() const { return m_description; }
    SegmentedPicker *visibilityPicker() const { return m_visibility; }
    QCheckBox *readmeCheckBox() const { return m_includeReadme; }
    QLabel *repositoryValue() const { return m_repository; }
    QLabel *lastPublishedValue() const { return m_lastPublished; }
    StatusLine *errorLabel() const { return m_errorLabel; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *primaryButton() const { return m_primary; }
    // The texts of the preview box's rows, the count row included.
    QStringList previewRows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildSettings();
    QWidget *buildPackagePreview();
    void refreshPreview();
    void render();
    void finish(const std::optional<QString> &error);

    Skill m_skill;
    std::function<void()> m_onPublished;
    Runner m_runner;
    bool m_isPublishing = false;
    std::optional<QString> m_error;
    // Publish held the focus when it was pressed; disabled while it runs, it lost it.
    bool m_focusBackToPrimary = false;

    QLabel *m_heading;
    QLineEdit *m_repoName = nullptr;
    QLineEdit *m_description = nullptr;
    SegmentedPicker *m_visibility = nullptr;
    QCheckBox *m_includeReadme = nullptr;
    QLabel *m_repository = nullptr;
    QLabel *m_lastPublished = nullptr;
    QVBoxLayout *m_previewRows = nullptr;
    StatusLine *m_errorLabel;
    QPushButton *m_cancel;
    QPushButton *m_primary;
};
