#pragma once

#include "Core/RecordFile.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/ProjectStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::test {

// A library model on a fresh library in a temp folder, with its own
// pending-save coordinator, and helpers that put records on disk.
class LibraryModelFixture : public ::testing::Test
{
protected:
    QString recoveryRoot() const { return library.root() + QStringLiteral("/recovery/sops"); }

    std::unique_ptr<LibraryModel> makeModel() { return makeModel(SOPRecoveryStore(recoveryRoot())); }
    std::unique_ptr<LibraryModel> makeModel(SOPRecoveryStore store)
    {
        return std::make_unique<LibraryModel>(&coordinator, std::move(store));
    }

    static QDateTime at(qint64 secondsSince1970)
    {
        return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC);
    }

    // A session folder with its meta.json.
    Session writeSession(const QString &id, SessionKind kind = SessionKind::workflow, qint64 createdAt = 1000,
        bool isFinal = true)
    {
        SessionMeta meta;
        meta.id = id;
        meta.createdAt = at(createdAt);
        meta.stoppedAt = at(createdAt + 60);
        meta.final = isFinal;
        meta.kind = kind;
        const QString folder = QDir(SessionStore::sessionsRoot()).filePath(id);
        QDir().mkpath(folder);
        RecordFile::writeJson(folder + QStringLiteral("/meta.json"), meta.toJson());
        return SessionStore::loadSession(folder);
    }

    static ProjectStep step(const QString &id, std::optional<QString> sessionId = std::nullopt,
        ProjectStepStatus status = ProjectStepStatus::notStarted, QStringList dependsOn = {})
    {
        ProjectStep step;
        step.id = id;
        step.name = QStringLiteral("Step ") + id;
        step.sessionId = std::move(sessionId);
        step.status = status;
        step.dependsOn = std::move(dependsOn);
        return step;
    }

    Project writeProject(const QString &id, qint64 updatedAt, QList<ProjectStep> steps = {},
        const QString &name = QStringLiteral("Project"))
    {
        Project project;
        project.id = id;
        project.name = name;
        project.createdAt = at(500);
        project.updatedAt = at(updatedAt);
        project.steps = std::move(steps);
        ProjectStore::save(project);
        return project;
    }

    static QStringList ids(const QList<Session> &sessions)
    {
        QStringList result;
        for (const Session &session : sessions)
            result.append(session.id);
        return result;
    }
    static QStringList ids(const QList<Project> &projects)
    {
        QStringList result;
        for (const Project &project : projects)
            result.append(project.id);
        return result;
    }

    // An SOP editor registered with the fixture's coordinator that cannot save.
    QUuid registerFailingEditor(const QString &sessionID = QStringLiteral("open-sop"))
    {
        return coordinator.registerEditor(
            sessionID,
            [this] {
                ++flushCalls;
                return false;
            },
            [this] {
                ++recoveryCalls;
                return true;
            },
            [] { return false; });
    }
    QUuid registerSavingEditor(const QString &sessionID = QStringLiteral("open-sop"))
    {
        return coordinator.registerEditor(
            sessionID,
            [this] {
                ++flushCalls;
                return true;
            },
            [this] {
                ++recoveryCalls;
                return true;
            },
            [] { return false; });
    }

    TempLibrary library;
    PendingSaveCoordinator coordinator;
    int flushCalls = 0;
    int recoveryCalls = 0;
};

// Makes one file impossible to delete or replace for the life of the object: a read-only
// folder for an ordinary user, the immutable flag for root (who ignores modes).
class UndeletableFile
{
public:
    explicit UndeletableFile(const QString &path)
        : m_path(path)
        , m_folder(QFileInfo(path).absolutePath())
    {
        if (geteuid() != 0) {
            m_mode = Mode::readOnlyFolder;
            m_active = ::chmod(QFile::encodeName(m_folder).constData(), 0500) == 0;
            return;
        }
        m_mode = Mode::immutable;
        m_active = setImmutable(true);
    }
    ~UndeletableFile()
    {
        if (!m_active)
            return;
        if (m_mode == Mode::readOnlyFolder)
            ::chmod(QFile::encodeName(m_folder).constData(), 0700);
        else
            setImmutable(false);
    }
    UndeletableFile(const UndeletableFile &) = delete;
    UndeletableFile &operator=(const UndeletableFile &) = delete;

    bool active() const { return m_active; }

private:
    enum class Mode { readOnlyFolder, immutable };

    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString m_path;
    QString m_folder;
    Mode m_mode = Mode::readOnlyFolder;
    bool m_active = false;
};

// Records the order in which a model's change signals fire.
class SignalLog
{
public:
    explicit SignalLog(LibraryModel &model)
    {
        const auto add = [&](auto signal, const char *name) {
            m_connections.append(QObject::connect(
                &model, signal, &model, [this, name] { names.append(QString::fromLatin1(name)); }));
        };
        add(&LibraryModel::sessionsChanged, "sessions");
        add(&LibraryModel::projectsChanged, "projects");
        add(&LibraryModel::skillsChanged, "skills");
        add(&LibraryModel::collectionsChanged, "collections");
        add(&LibraryModel::allTagsChanged, "allTags");
        add(&LibraryModel::allBundlesChanged, "allBundles");
        add(&LibraryModel::promptsChanged, "prompts");
        add(&LibraryModel::promptCollectionsChanged, "promptCollections");
        add(&LibraryModel::promptTagsChanged, "promptTags");
        add(&LibraryModel::selectionChanged, "selection");
        add(&LibraryModel::lastErrorChanged, "lastError");
        add(&LibraryModel::recordingTransferInProgressChanged, "recordingTransferInProgress");
    }
    ~SignalLog()
    {
        for (const QMetaObject::Connection &connection : m_connections)
            QObject::disconnect(connection);
    }
    SignalLog(const SignalLog &) = delete;
    SignalLog &operator=(const SignalLog &) = delete;

    static QStringList fullReload()
    {
        return { "sessions", "projects", "skills", "collections", "allTags", "allBundles", "prompts",
            "promptCollections", "promptTags" };
    }
    // One line, readable in a failure message.
    static std::string text(const QStringList &names)
    {
        return names.join(QStringLiteral(", ")).toStdString();
    }
    std::string text() const { return text(names); }

    QStringList names;

private:
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tandrel::test
