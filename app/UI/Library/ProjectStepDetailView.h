#pragma once

#include "Library/Project.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/DependencyEditorSheet.h"
#include <QMessageBox>

#include <QPointer>
#include <QWidget>

class AttachSessionSheet;
class CaptureCoordinator;
class DependencyEditorSheet;
class LibraryModel;
class QAction;
class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class SessionDetailView;
class StepStatusLabel;

// One step of a project: where it stands, its two record buttons behind the
// blocked-dependency warning, the linked recording's session screen once
// there is one, and attach, dependencies and mark complete.
class ProjectStepDetailView : public QWidget
{
    Q_OBJECT

public:
    ProjectStepDetailView(LibraryModel *library, CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    void setStep(const Project &project, const ProjectStep &step);
    void leave();

    const Project &project() const { return m_project; }
    const ProjectStep &step() const { return m_step; }
    bool isBlocked() const { return m_project.isBlocked(m_step.id); }
    QString headerTitle() const;
    QString headerProject() const;
    QString statusText() const;
    bool showsBlockedLabel() const;
    bool showsSessionScreen() const;
    QString dependencySummary() const;
    bool showsBlockedLine() const;
    QPushButton *recordButton() const { return m_record; }
    QPushButton *recordNarratedButton() const { return m_recordNarrated; }
    QAction *attachAction() const { return m_attach; }
    QAction *dependenciesAction() const { return m_dependencies; }
    QAction *markCompleteAction() const { return m_markComplete; }
    SessionDetailView *sessionScreen() const { return m_sessionScreen; }
    QMessageBox *blockedWarning() const { return m_blockedWarning; }
    AttachSessionSheet *attachSheet() const { return m_attachSheet; }
    DependencyEditorSheet *dependencySheet() const { return m_dependencySheet; }

    static QString dependencyText(const Project &project, const ProjectStep &step);

private:
    void refreshRecordButtons();
    void requestRecording(bool narrated);
    void startRecording(bool narrated);

    LibraryModel *m_library;
    CaptureCoordinator *m_coordinator;
    Project m_project;
    ProjectStep m_step;

    QLabel *m_title;
    QLabel *m_projectName;
    StepStatusLabel *m_status;
    QWidget *m_blocked;
    QStackedWidget *m_content;
    QWidget *m_unrecorded;
    QLabel *m_dependencies_text;
    QLabel *m_blockedLine;
    QPushButton *m_record;
    QPushButton *m_recordNarrated;
    SessionDetailView *m_sessionScreen;
    QAction *m_attach;
    QAction *m_dependencies;
    QAction *m_markComplete;
    QPointer<QMessageBox> m_blockedWarning;
    QPointer<AttachSessionSheet> m_attachSheet;
    QPointer<DependencyEditorSheet> m_dependencySheet;
};
