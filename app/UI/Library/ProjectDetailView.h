#pragma once

#include "Library/InterviewTool.h"
#include "Library/Project.h"
#include "UI/Library/NameSheet.h"
#include "UI/Skills/SkillInstallSheet.h"
#include <QMessageBox>

#include <QPointer>
#include <QWidget>

#include <optional>

class LibraryModel;
class NameSheet;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SkillFileWatch;
class SkillInstallSheet;

// The project screen: header with the step count, one clickable row per step,
// the interview menu (whose skill file is then offered for the vault) and the
// add, rename, reveal and delete actions.
class ProjectDetailView : public QWidget
{
    Q_OBJECT

public:
    explicit ProjectDetailView(LibraryModel *library, QWidget *parent = nullptr);

    // A different project ends the watch started for the one shown before.
    void setProject(const Project &project);
    void leave();

    const Project &project() const { return m_project; }
    QString headerTitle() const;
    QString headerCount() const;
    QString installedBadgeText() const;
    // One per step, in project order; empty when the project has none.
    QList<QPushButton *> stepRows() const { return m_rows; }
    QWidget *emptyState() const { return m_empty; }
    QMenu *interviewMenu() const { return m_interviewMenu; }
    QMenu *moreMenu() const { return m_moreMenu; }
    SkillFileWatch *skillWatch() const { return m_watch; }
    SkillInstallSheet *pendingSkillSheet() const { return m_pendingSheet; }
    NameSheet *renameSheet() const { return m_renameSheet; }
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }

    // The row's three lines, for the view and the tests.
    struct StepRowText
    {
        QString badge;
        QString name;
        QString dependencies;
        QString recording;
        bool blocked = false;
    };
    static StepRowText stepRowText(const LibraryModel &library, const Project &project, qsizetype index);

private:
    void rebuildRows();
    void refreshHeader();
    void startInterview(InterviewTool tool);
    void presentSkillSheet(const QString &path);
    void presentRename();
    void presentDelete();

    LibraryModel *m_library;
    Project m_project;
    bool m_active = false;
    std::optional<QString> m_installedSkillName;

    QLabel *m_title;
    QLabel *m_count;
    QLabel *m_badge;
    QWidget *m_empty;
    QVBoxLayout *m_rowsLayout;
    QList<QPushButton *> m_rows;
    QMenu *m_interviewMenu;
    QMenu *m_moreMenu;
    SkillFileWatch *m_watch;
    QPointer<SkillInstallSheet> m_pendingSheet;
    QPointer<NameSheet> m_renameSheet;
    QPointer<QMessageBox> m_deleteConfirmation;
};
