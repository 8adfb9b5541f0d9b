#pragma once

#include "Documents/SOPRecoveryStore.h"
#include "Library/CompletedRecording.h"
#include "Library/InterviewLauncher.h"
#include "Library/Project.h"
#include "Library/Prompt.h"
#include "Library/Session.h"
#include "Library/Skill.h"
#include "Model/LibrarySelection.h"
#include "Model/LibrarySnapshot.h"
#include "Model/PendingSaveCoordinator.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LibraryNavigator;
class LibraryPrompts;
class LibraryProjectOperations;
class LibrarySessionOperations;
class LibrarySkills;

// The library as every screen sees it: recordings, projects, skills and
// prompts as copies of what the stores hold, the navigation selection, the
// last failure text and the recording-transfer gate. Every change it makes
// goes through a store and ends with a re-read from disk; no list is patched.
// The work is done by small collaborators (navigation, session and project
// operations, skills, prompts); this class holds the published state.
// Main thread only.
//
// Failures: an operation the user starts clears lastError when it starts and
// sets it when it fails, and every operation returns its own outcome, so a
// caller never mistakes an older failure for its own. The hand-over of a
// finished capture, which nobody asked for, leaves an unread message alone.
class LibraryModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<Session> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(QList<Project> projects READ projects NOTIFY projectsChanged)
    Q_PROPERTY(QList<Skill> skills READ skills NOTIFY skillsChanged)
    Q_PROPERTY(QStringList collections READ collections NOTIFY collectionsChanged)
    Q_PROPERTY(QStringList allTags READ allTags NOTIFY allTagsChanged)
    Q_PROPERTY(QStringList allBundles READ allBundles NOTIFY allBundlesChanged)
    Q_PROPERTY(QList<Prompt> prompts READ prompts NOTIFY promptsChanged)
    Q_PROPERTY(QStringList promptCollections READ promptCollections NOTIFY promptCollectionsChanged)
    Q_PROPERTY(QStringList promptTags READ promptTags NOTIFY promptTagsChanged)
    Q_PROPERTY(OptionalLibrarySelection selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool recordingTransferInProgress READ recordingTransferInProgress NOTIFY
            recordingTransferInProgressChanged)

public:
    // No coordinator means the shared one. Reads the whole library before returning.
    explicit LibraryModel(PendingSaveCoordinator *pendingSaveCoordinator, SOPRecoveryStore sopRecoveryStore,
        QObject *parent = nullptr);
    ~LibraryModel() override;

    // --- State ---
    const QList<Session> &sessions() const { return m_sessions; }
    const QList<Project> &projects() const { return m_projects; }
    const QList<Skill> &skills() const { return m_skills; }
    const QStringList &collections() const { return m_collections; }
    const QStringList &allTags() const { return m_allTags; }
    const QStringList &allBundles() const { return m_allBundles; }
    const QList<Prompt> &prompts() const { return m_prompts; }
    const QStringList &promptCollections() const { return m_promptCollections; }
    const QStringList &promptTags() const { return m_promptTags; }
    const std::optional<LibrarySelection> &selection() const { return m_selection; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    // Screens may set or clear it (the sidebar clears it before a delete).
    void setLastError(std::optional<QString> text);
    bool recordingTransferInProgress() const { return m_recordingTransferInProgress; }

    // Sessions, projects, skills, prompts, in that order, each list published.
    // The disk is read on a worker thread; the window keeps painting (user
    // input waits) until the lists are swapped in on this thread.
    void reload();

    // --- Navigation ---
    // True when afterwards the selection equals the request. Refused while a
    // transfer runs or when the open SOP editor cannot save.
    bool navigate(const std::optional<LibrarySelection> &to);
    // The recording on screen, if any (the storage monitor spares it).
    std::optional<QString> selectedRecordingID() const;

    // --- Queries over recordings and projects (memory only unless noted) ---
    std::optional<Project> project(const QString &id) const;
    // Falls back to the record the session store builds from the folder.
    Session session(const QString &id) const;
    QList<Session> standaloneSessions() const;
    QList<Session> feedbackSessions() const;
    QList<Session> sopSessions() const;

    // --- Transfer gate ---
    bool beginRecordingTransfer();
    void endRecordingTransfer();

    // --- Sessions and projects ---
    bool renameSession(const QString &id, const QString &name);
    bool deleteSession(const QString &id);
    QSet<QString> deleteCompletedSessions(const QStringList &ids);
    bool createProject(const QString &name);
    bool deleteProject(const QString &id);
    bool addStep(const QString &projectID);
    bool renameProject(const QString &id, const QString &name);
    bool markStep(const QString &projectID, const QString &stepID, ProjectStepStatus status);
    bool setDependencies(const QString &projectID, const QString &stepID, const QStringList &dependsOn);
    bool renameStep(const QString &projectID, const QString &stepID, const QString &name);
    bool attachSession(const QString &sessionID, const QString &stepID, const QString &projectID);
    std::optional<QString> buildProjectDoc(const QString &projectID);
    bool handleRecordingCompleted(const CompletedRecording &recording);

    // --- Skills ---
    void reloadSkills();
    QList<Skill> visibleSkills() const;
    QList<Skill> standaloneSkills() const { return visibleSkills(); }
    QList<Skill> favouriteSkills() const;
    std::optional<Skill> skill(const QString &slug) const;
    QList<Skill> skillsInCollection(const QString &name) const;
    QList<Skill> skillsWithTag(const QString &tag) const;
    QList<Skill> skillsInBundle(const QString &name) const;
    std::optional<Skill> createBlankSkill(const QString &name);
    bool createCollection(const QString &name);
    bool saveSkill(const Skill &skill, bool selectAfterSave);
    bool deleteSkill(const QString &slug);

    // --- Prompts ---
    void reloadPrompts();
    QList<Prompt> favouritePrompts() const;
    std::optional<Prompt> prompt(const QString &slug) const;
    QList<Prompt> promptsInCollection(const QString &name) const;
    QList<Prompt> promptsWithTag(const QString &tag) const;
    std::optional<Prompt> createBlankPrompt(const QString &name);
    std::optional<Prompt> createPrompt(const QString &name, const QString &body,
        const std::optional<QString> &originSkillSlug, const std::optional<QString> &originRelativePath);
    bool createPromptCollection(const QString &name);
    bool savePrompt(const Prompt &prompt, bool selectAfterSave);
    bool deletePrompt(const QString &slug);

    // --- AI interviews ---
    // The application installs the launcher; without one no interview opens.
    void setInterviewLauncher(std::unique_ptr<InterviewLauncher> launcher);
    // Opens the interview on the recording or project as the library holds it
    // now (a project with the recordings of its steps). False when it is
    // unknown or no launcher is installed.
    bool startSessionInterview(const QString &sessionID, InterviewTool tool);
    bool startProjectInterview(const QString &projectID, InterviewTool tool);

    PendingSaveCoordinator &pendingSaveCoordinator() const { return *m_pendingSaveCoordinator; }
    const SOPRecoveryStore &sopRecoveryStore() const { return m_sopRecoveryStore; }

signals:
    void sessionsChanged();
    void projectsChanged();
    void skillsChanged();
    void collectionsChanged();
    void allTagsChanged();
    void allBundlesChanged();
    void promptsChanged();
    void promptCollectionsChanged();
    void promptTagsChanged();
    void selectionChanged();
    void lastErrorChanged();
    void recordingTransferInProgressChanged();

private:
    friend class LibraryNavigator;
    friend class LibraryPrompts;
    friend class LibraryProjectOperations;
    friend class LibrarySessionOperations;
    friend class LibrarySkills;

    // Each read takes a ticket; a list read before the one on show is dropped,
    // so a reload that waited while a newer one finished cannot undo it.
    quint64 takeReadTicket() { return ++m_lastReadTicket; }
    void publishSnapshot(LibrarySnapshot snapshot, quint64 ticket);
    void publishSessions(QList<Session> sessions, quint64 ticket);
    void publishProjects(QList<Project> projects, quint64 ticket);
    void publishSkillLists(LibrarySkillLists lists, quint64 ticket);
    void publishPromptLists(LibraryPromptLists lists, quint64 ticket);
    void publishSelection(std::optional<LibrarySelection> selection);
    void publishRecordingTransferInProgress(bool inProgress);

    QList<Session> m_sessions;
    QList<Project> m_projects;
    QList<Skill> m_skills;
    QStringList m_collections;
    QStringList m_allTags;
    QStringList m_allBundles;
    QList<Prompt> m_prompts;
    QStringList m_promptCollections;
    QStringList m_promptTags;
    std::optional<LibrarySelection> m_selection;
    std::optional<QString> m_lastError;
    bool m_recordingTransferInProgress = false;
    quint64 m_lastReadTicket = 0;
    struct PublishedTickets
    {
        quint64 sessions = 0;
        quint64 projects = 0;
        quint64 skills = 0;
        quint64 prompts = 0;
    } m_published;
    PendingSaveCoordinator *const m_pendingSaveCoordinator;
    const SOPRecoveryStore m_sopRecoveryStore;

    std::unique_ptr<LibraryNavigator> m_navigator;
    std::unique_ptr<LibrarySessionOperations> m_sessionOperations;
    std::unique_ptr<LibraryProjectOperations> m_projectOperations;
    std::unique_ptr<LibrarySkills> m_skillsSide;
    std::unique_ptr<LibraryPrompts> m_promptsSide;
    std::unique_ptr<InterviewLauncher> m_interviewLauncher;
};
