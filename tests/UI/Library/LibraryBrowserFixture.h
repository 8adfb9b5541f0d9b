#pragma once

#include "Bridge/CLIInterviewLauncher.h"
#include "Core/RecordFile.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/ProjectStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Model/PendingSaveCoordinator.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "Support/FinishedRecordings.h"
#include "Support/ProcessEnd.h"
#include "Terminal/TerminalLauncher.h"
#include "Terminal/TerminalPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <vector>

namespace tandrel::test {

// Records what the terminal launcher was asked to show.
class RecordingTerminalPresenter : public TerminalPresenter
{
public:
    struct Launch
    {
        QString script, title, subtitle;
    };
    void present(
        const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle) override
    {
        launches.push_back({ scriptPath, title, subtitle.value_or(QString()) });
    }
    std::vector<Launch> launches;
};

// A real library in a temp folder, a capture coordinator over scripted
// sources, a library model with its own pending-save coordinator, and fake
// `claude` and `python3` tools that write their arguments next to them.
class LibraryBrowserFixture : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        fakes.countdown->hold = true; // nothing starts recording unless a test finishes the countdown
        model = std::make_unique<LibraryModel>(
            &pendingSaves, SOPRecoveryStore(library.root() + "/recovery/sops"));
        // As the application does: interviews open in the command-line tools.
        model->setInterviewLauncher(std::make_unique<CLIInterviewLauncher>());
        TerminalLauncher::setEmbeddedPresenter(&terminal);
        qputenv("XDG_CACHE_HOME", tools.filePath("cache").toUtf8());
        const QByteArray recorder
            = "#!/bin/bash\ni=0\nfor a in \"$@\"; do printf '%s' \"$a\" > \"ran-$(basename "
              "\"$0\")-$i.txt\"; i=$((i+1)); done\n";
        writeFile(tools.filePath("bin/claude"), recorder, true);
        writeFile(tools.filePath("bin/codex"), recorder, true);
        writeFile(tools.filePath("bin/python3"), recorder, true);
    }
    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(widget))
                widget->close();
        }
        TerminalLauncher::setEmbeddedPresenter(nullptr);
        qputenv("XDG_CACHE_HOME", previousCache);
        CoordinatorFixture::TearDown();
    }

    static void writeFile(const QString &path, const QByteArray &text, bool executable = false)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs a launch script as the terminal would, with the fake tools first on PATH.
    int runScript(const QString &script)
    {
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TANDREL_EMBEDDED", "1");
        environment.insert("TERM", "xterm-256color");
        environment.insert("PATH", tools.filePath("bin") + ":/usr/bin:/bin");
        bash.setProcessEnvironment(environment);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start("/bin/bash", { script });
        bash.closeWriteChannel();
        if (!endsWithin(bash, 30000)) {
            endProcess(bash);
            return -1;
        }
        return bash.exitCode();
    }

    Session writeSession(
        const QString &id, SessionKind kind, qint64 createdAt, std::optional<QString> name = std::nullopt)
    {
        return tandrel::test::writeFinishedRecording(
            id, kind, QDateTime::fromSecsSinceEpoch(createdAt, Qt::UTC), 60, std::move(name));
    }

    static ProjectStep step(const QString &id, const QString &name,
        ProjectStepStatus status = ProjectStepStatus::notStarted, QStringList dependsOn = {},
        std::optional<QString> sessionId = std::nullopt)
    {
        ProjectStep step;
        step.id = id;
        step.name = name;
        step.status = status;
        step.dependsOn = std::move(dependsOn);
        step.sessionId = std::move(sessionId);
        return step;
    }

    Project writeProject(const QString &id, const QString &name, qint64 updatedAt, QList<ProjectStep> steps)
    {
        Project project;
        project.id = id;
        project.name = name;
        project.createdAt = QDateTime::fromSecsSinceEpoch(500, Qt::UTC);
        project.updatedAt = QDateTime::fromSecsSinceEpoch(updatedAt, Qt::UTC);
        project.steps = std::move(steps);
        ProjectStore::save(project);
        return project;
    }

    // The fixture library most tests browse: two projects, recordings of every kind.
    void writeFixtureLibrary()
    {
        writeSession(
            "20260101-090000-aaaa0001", SessionKind::workflow, 1000, QStringLiteral("Refund walkthrough"));
        writeSession("20260101-090000-aaaa0002", SessionKind::workflow, 2000);
        writeSession(
            "20260101-090000-aaaa0003", SessionKind::workflow, 3000, QStringLiteral("Linked capture"));
        writeSession("20260101-090000-aaaa0004", SessionKind::sop, 4000, QStringLiteral("Close the books"));
        writeSession(
            "20260101-090000-aaaa0005", SessionKind::feedback, 5000, QStringLiteral("Checkout review"));
        writeSession("20260101-090000-aaaa0006", SessionKind::webFeedback, 6000);
        writeProject("p-close", QStringLiteral("Quarter close"), 9000,
            { step("export", QStringLiteral("Export ledger"), ProjectStepStatus::complete, {},
                  QStringLiteral("20260101-090000-aaaa0003")),
                step("reconcile", QStringLiteral("Reconcile"), ProjectStepStatus::draft, { "export" }),
                step("report", QStringLiteral("Report"), ProjectStepStatus::complete, { "reconcile" },
                    QStringLiteral("20260101-090000-aaaa0004")) });
        writeProject("p-empty", QString(), 8000, {});
        model->reload();
    }

    // The sheet or box of a type that is open now.
    template <typename T> static T *openDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<T *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    static QAbstractButton *boxButton(QMessageBox *box, const QString &title)
    {
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title)
                return button;
        }
        return nullptr;
    }

    PendingSaveCoordinator pendingSaves;
    std::unique_ptr<LibraryModel> model;
    RecordingTerminalPresenter terminal;
    QTemporaryDir tools;
    QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
};

} // namespace tandrel::test
