#include "Model/LibraryModel.h"

#include "Core/OffThreadRead.h"
#include "Core/PathComponent.h"
#include "Model/LibraryNavigator.h"
#include "Model/LibraryProjectOperations.h"
#include "Model/LibraryPrompts.h"
#include "Model/LibrarySessionOperations.h"
#include "Model/LibrarySkills.h"

#include <QFileInfo>
#include <QThreadPool>

namespace {

// The lists a reload replaces hold thousands of records; freeing them is left
// to a worker so the swap-in on the GUI thread stays short. Copies still held
// elsewhere keep theirs alive as before.
template <typename List> void releaseOffThread(List old)
{
    QThreadPool::globalInstance()->start([old = std::move(old)] { Q_UNUSED(old); });
}

} // namespace

LibraryModel::LibraryModel(
    PendingSaveCoordinator *pendingSaveCoordinator, SOPRecoveryStore sopRecoveryStore, QObject *parent)
    : QObject(parent)
    , m_pendingSaveCoordinator(
          pendingSaveCoordinator ? pendingSaveCoordinator : &PendingSaveCoordinator::shared())
    , m_sopRecoveryStore(std::move(sopRecoveryStore))
    , m_navigator(std::make_unique<LibraryNavigator>(*this))
    , m_sessionOperations(std::make_unique<LibrarySessionOperations>(*this))
    , m_projectOperations(std::make_unique<LibraryProjectOperations>(*this))
    , m_skillsSide(std::make_unique<LibrarySkills>(*this))
    , m_promptsSide(std::make_unique<LibraryPrompts>(*this))
{
    // Before any window shows, so read on this thread without an event loop.
    const quint64 ticket = takeReadTicket();
    publishSnapshot(LibrarySnapshot::read(), ticket);
}

LibraryModel::~LibraryModel() = default;

// --- Publishing: every assignment announces itself, even with equal contents,
// so observers can count on one signal per property per reload.

void LibraryModel::publishSnapshot(LibrarySnapshot snapshot, quint64 ticket)
{
    publishSessions(std::move(snapshot.sessions), ticket);
    publishProjects(std::move(snapshot.projects), ticket);
    publishSkillLists(std::move(snapshot.skills), ticket);
    publishPromptLists(std::move(snapshot.prompts), ticket);
}

void LibraryModel::publishSessions(QList<Session> sessions, quint64 ticket)
{
    if (ticket < m_published.sessions)
        return;
    m_published.sessions = ticket;
    releaseOffThread(std::exchange(m_sessions, std::move(sessions)));
    emit sessionsChanged();
}

void LibraryModel::publishProjects(QList<Project> projects, quint64 ticket)
{
    if (ticket < m_published.projects)
        return;
    m_published.projects = ticket;
    releaseOffThread(std::exchange(m_projects, std::move(projects)));
    emit projectsChanged();
}

void LibraryModel::publishSkillLists(LibrarySkillLists lists, quint64 ticket)
{
    if (ticket < m_published.skills)
        return;
    m_published.skills = ticket;
    releaseOffThread(std::exchange(m_skills, std::move(lists.skills)));
    emit skillsChanged();
    m_collections = std::move(lists.collections);
    emit collectionsChanged();
    m_allTags = std::move(lists.allTags);
    emit allTagsChanged();
    m_allBundles = std::move(lists.allBundles);
    emit allBundlesChanged();
}

void LibraryModel::publishPromptLists(LibraryPromptLists lists, quint64 ticket)
{
    if (ticket < m_published.prompts)
        return;
    m_published.prompts = ticket;
    releaseOffThread(std::exchange(m_prompts, std::move(lists.prompts)));
    emit promptsChanged();
    m_promptCollections = std::move(lists.collections);
    emit promptCollectionsChanged();
    m_promptTags = std::move(lists.tags);
    emit promptTagsChanged();
}

void LibraryModel::publishSelection(std::optional<LibrarySelection> selection)
{
    m_selection = std::move(selection);
    emit selectionChanged();
}

void LibraryModel::publishRecordingTransferInProgress(bool inProgress)
{
    m_recordingTransferInProgress = inProgress;
    emit recordingTransferInProgressChanged();
}

void LibraryModel::setLastError(std::optional<QString> text)
{
    if (m_lastError == text)
        return;
    m_lastError = std::move(text);
    emit lastErrorChanged();
}

void LibraryModel::reload()
{
    const quint64 ticket = takeReadTicket();
    publishSnapshot(OffThreadRead::run(&LibrarySnapshot::read), ticket);
}

// --- Navigation

bool LibraryModel::navigate(const std::optional<LibrarySelection> &to)
{
    return m_navigator->navigate(to);
}

std::optional<QString> LibraryModel::selectedRecordingID() const
{
    return m_navigator->selectedRecordingID();
}

// --- Queries

std::optional<Project> LibraryModel::project(const QString &id) const
{
    for (const Project &project : m_projects) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

Session LibraryModel::session(const QString &id) const
{
    for (const Session &session : m_sessions) {
        if (session.id == id)
            return session;
    }
    return m_sessionOperations->recordFromFolder(id);
}

QList<Session> LibraryModel::standaloneSessions() const
{
    QSet<QString> linked;
    for (const Project &project : m_projects) {
        for (const ProjectStep &step : project.steps) {
            if (step.sessionId)
                linked.insert(*step.sessionId);
        }
    }
    QList<Session> result;
    for (const Session &session : m_sessions) {
        if (session.kind == SessionKind::workflow && !linked.contains(session.id))
            result.append(session);
    }
    return result;
}

QList<Session> LibraryModel::feedbackSessions() const
{
    QList<Session> result;
    for (const Session &session : m_sessions) {
        if (session.kind == SessionKind::feedback || session.kind == SessionKind::webFeedback)
            result.append(session);
    }
    return result;
}

QList<Session> LibraryModel::sopSessions() const
{
    QList<Session> result;
    for (const Session &session : m_sessions) {
        if (session.kind == SessionKind::sop)
            result.append(session);
    }
    return result;
}

// --- Transfer gate

bool LibraryModel::beginRecordingTransfer()
{
    if (m_recordingTransferInProgress)
        return false;
    if (m_pendingSaveCoordinator->attemptSave().isFailed())
        return false;
    publishRecordingTransferInProgress(true);
    return true;
}

void LibraryModel::endRecordingTransfer()
{
    publishRecordingTransferInProgress(false);
    reload();
}

// --- Sessions and projects

bool LibraryModel::renameSession(const QString &id, const QString &name)
{
    return m_sessionOperations->renameSession(id, name);
}

bool LibraryModel::deleteSession(const QString &id)
{
    return m_sessionOperations->deleteSession(id);
}

QSet<QString> LibraryModel::deleteCompletedSessions(const QStringList &ids)
{
    return m_sessionOperations->deleteCompletedSessions(ids);
}

bool LibraryModel::createProject(const QString &name)
{
    return m_projectOperations->createProject(name);
}

bool LibraryModel::deleteProject(const QString &id)
{
    return m_projectOperations->deleteProject(id);
}

bool LibraryModel::addStep(const QString &projectID)
{
    return m_projectOperations->addStep(projectID);
}

bool LibraryModel::renameProject(const QString &id, const QString &name)
{
    return m_projectOperations->renameProject(id, name);
}

bool LibraryModel::markStep(const QString &projectID, const QString &stepID, ProjectStepStatus status)
{
    return m_projectOperations->markStep(projectID, stepID, status);
}

bool LibraryModel::setDependencies(
    const QString &projectID, const QString &stepID, const QStringList &dependsOn)
{
    return m_projectOperations->setDependencies(projectID, stepID, dependsOn);
}

bool LibraryModel::renameStep(const QString &projectID, const QString &stepID, const QString &name)
{
    return m_projectOperations->renameStep(projectID, stepID, name);
}

bool LibraryModel::attachSession(const QString &sessionID, const QString &stepID, const QString &projectID)
{
    return m_projectOperations->attachSession(sessionID, stepID, projectID);
}

std::optional<QString> LibraryModel::buildProjectDoc(const QString &projectID)
{
    return m_projectOperations->buildProjectDoc(projectID);
}

bool LibraryModel::handleRecordingCompleted(const CompletedRecording &recording)
{
    return m_projectOperations->handleRecordingCompleted(recording);
}

// --- Skills

void LibraryModel::reloadSkills()
{
    const quint64 ticket = takeReadTicket();
    publishSkillLists(OffThreadRead::run(&LibrarySkillLists::read), ticket);
}

QList<Skill> LibraryModel::visibleSkills() const
{
    return m_skillsSide->visibleSkills();
}

QList<Skill> LibraryModel::favouriteSkills() const
{
    return m_skillsSide->favouriteSkills();
}

std::optional<Skill> LibraryModel::skill(const QString &slug) const
{
    return m_skillsSide->skill(slug);
}

QList<Skill> LibraryModel::skillsInCollection(const QString &name) const
{
    return m_skillsSide->skillsInCollection(name);
}

QList<Skill> LibraryModel::skillsWithTag(const QString &tag) const
{
    return m_skillsSide->skillsWithTag(tag);
}

QList<Skill> LibraryModel::skillsInBundle(const QString &name) const
{
    return m_skillsSide->skillsInBundle(name);
}

std::optional<Skill> LibraryModel::createBlankSkill(const QString &name)
{
    return m_skillsSide->createBlankSkill(name);
}

bool LibraryModel::createCollection(const QString &name)
{
    return m_skillsSide->createCollection(name);
}

bool LibraryModel::saveSkill(const Skill &skill, bool selectAfterSave)
{
    return m_skillsSide->saveSkill(skill, selectAfterSave);
}

bool LibraryModel::deleteSkill(const QString &slug)
{
    return m_skillsSide->deleteSkill(slug);
}

// --- Prompts

void LibraryModel::reloadPrompts()
{
    const quint64 ticket = takeReadTicket();
    publishPromptLists(OffThreadRead::run(&LibraryPromptLists::read), ticket);
}

QList<Prompt> LibraryModel::favouritePrompts() const
{
    return m_promptsSide->favouritePrompts();
}

std::optional<Prompt> LibraryModel::prompt(const QString &slug) const
{
    return m_promptsSide->prompt(slug);
}

QList<Prompt> LibraryModel::promptsInCollection(const QString &name) const
{
    return m_promptsSide->promptsInCollection(name);
}

QList<Prompt> LibraryModel::promptsWithTag(const QString &tag) const
{
    return m_promptsSide->promptsWithTag(tag);
}

std::optional<Prompt> LibraryModel::createBlankPrompt(const QString &name)
{
    return m_promptsSide->createBlankPrompt(name);
}

std::optional<Prompt> LibraryModel::createPrompt(const QString &name, const QString &body,
    const std::optional<QString> &originSkillSlug, const std::optional<QString> &originRelativePath)
{
    return m_promptsSide->createPrompt(name, body, originSkillSlug, originRelativePath);
}

bool LibraryModel::createPromptCollection(const QString &name)
{
    return m_promptsSide->createPromptCollection(name);
}

bool LibraryModel::savePrompt(const Prompt &prompt, bool selectAfterSave)
{
    return m_promptsSide->savePrompt(prompt, selectAfterSave);
}

bool LibraryModel::deletePrompt(const QString &slug)
{
    return m_promptsSide->deletePrompt(slug);
}

// --- AI interviews

void LibraryModel::setInterviewLauncher(std::unique_ptr<InterviewLauncher> launcher)
{
    m_interviewLauncher = std::move(launcher);
}

bool LibraryModel::startSessionInterview(const QString &sessionID, InterviewTool tool)
{
    setLastError(std::nullopt);
    if (!m_interviewLauncher || !PathComponent::isSafe(sessionID))
        return false;
    const Session record = session(sessionID);
    if (!QFileInfo(record.folder).isDir())
        return false;
    m_interviewLauncher->openSessionInterview(record, tool);
    return true;
}

bool LibraryModel::startProjectInterview(const QString &projectID, InterviewTool tool)
{
    setLastError(std::nullopt);
    const std::optional<Project> found = project(projectID);
    if (!m_interviewLauncher || !found)
        return false;
    m_interviewLauncher->openProjectInterview(*found, m_sessions, tool);
    return true;
}
