#pragma once

#include "Skills/SkillQuarantineStore.h"
#include "Support/GitServer.h"

#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <iterator>
#include <type_traits>

#include <gtest/gtest.h>

namespace tandrel::test {

// One package of a store table: its repository (or its folder of the shared
// one), its files and execute bits, the finding "path:line category" it must
// leave, the commands that must (runIt) or must not (leaveIt) run its
// download, and the file SKILL.md's first fence is saved as before they run.
struct TabledCase
{
    QString name;
    QString shared;
    QMap<QString, QByteArray> files;
    QSet<QString> executables;
    QString expected;
    QList<QStringList> runIt = {};
    QList<QStringList> leaveIt = {};
    QString fenceAs = {};
};

// Writes bytes to path, its folders made, with the owner's execute bit when asked.
bool writePackageFile(const QString &path, const QByteArray &bytes, bool executable);

// What a package's command did with stand-in downloaders: whether it
// fetched (curl or wget ran) and whether the body they served ran.
struct StandInRun
{
    bool fetched = false;
    bool bodyRan = false;
};

// Writes the package into a fresh folder, with its execute bits, and the
// first fenced block of its SKILL.md as fenceAs (with an execute bit) when
// that is given, as an agent saves it; runs command there with stand-in
// `curl` and `wget` first on the PATH that note each fetch and serve body
// (printed, or saved where -o/-O says). The body finds the file to leave its
// mark in as $TANDREL_BODY. A command word starting "./" is a file of the folder.
StandInRun runWithStandInDownloads(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QStringList &command, const QByteArray &body, const QString &fenceAs = {});

// True when the download line really ran (its body: "echo RAN").
bool packageRunsItsDownload(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QString &fenceAs, const QStringList &command);

// A table of packages through the store: each case's commands run first,
// side by side (a missing program fails the test), then the packages are
// served (cases naming a shared repository as folders of it, with their
// execute bits) and every repository reviewed; each must end quarantined but
// those whose name starts with `controls`, and each case's expected finding must be there. The findings
// ("path:line category") by repository.
template <typename Cases>
QMap<QString, QStringList> expectReviewedAsTabled(
    GitServer &server, const Cases &cases, const QString &controls)
{
    using Case = std::remove_cvref_t<decltype(*std::begin(cases))>;
    // scripts/install-deps.sh installs every program a case runs: one missing
    // fails the test, never leaves a package unproved.
    const auto installed = [](const QStringList &command) {
        if (command.first().startsWith("./") || !QStandardPaths::findExecutable(command.first()).isEmpty())
            return true;
        ADD_FAILURE() << command.first().toStdString() << " is not installed";
        return false;
    };
    // Every case's commands, run side by side: each in a folder of its own.
    struct Confirmation
    {
        const Case *c;
        QString fenceAs;
        QStringList command;
        bool runs;
    };
    QList<Confirmation> confirmations;
    QMap<QString, QMap<QString, QByteArray>> repositories;
    QMap<QString, QSet<QString>> executables;
    for (const Case &c : cases) {
        QString fenceAs;
        if constexpr (requires { c.fenceAs; })
            fenceAs = c.fenceAs;
        for (const QStringList &command : c.runIt) {
            if (installed(command))
                confirmations.append({ &c, fenceAs, command, true });
        }
        for (const QStringList &command : c.leaveIt) {
            if (installed(command))
                confirmations.append({ &c, fenceAs, command, false });
        }
        const QString repository = c.shared.isEmpty() ? c.name : c.shared;
        const QString prefix = c.shared.isEmpty() ? QString() : c.name + "/";
        for (auto file = c.files.cbegin(); file != c.files.cend(); ++file)
            repositories[repository].insert(prefix + file.key(), file.value());
        for (const QString &executable : c.executables)
            executables[repository].insert(prefix + executable);
    }
    const QList<bool> ran = QtConcurrent::blockingMapped(confirmations, [](const Confirmation &confirmation) {
        return packageRunsItsDownload(
            confirmation.c->files, confirmation.c->executables, confirmation.fenceAs, confirmation.command);
    });
    for (qsizetype k = 0; k < confirmations.size(); ++k) {
        EXPECT_EQ(ran[k], confirmations[k].runs)
            << confirmations[k].c->name.toStdString() << (confirmations[k].runs ? " under " : " ran under ")
            << confirmations[k].command.join(' ').toStdString();
    }
    for (auto repository = repositories.cbegin(); repository != repositories.cend(); ++repository)
        server.commit(repository.key(), repository.value(), executables.value(repository.key()));
    server.start();

    QMap<QString, QStringList> findings;
    for (auto repository = repositories.cbegin(); repository != repositories.cend(); ++repository) {
        const ExternalSkillReview review = SkillQuarantineStore::startReview(server.url(repository.key()));
        EXPECT_EQ(review.status,
            repository.key().startsWith(controls) ? ExternalSkillReviewStatus::pending
                                                  : ExternalSkillReviewStatus::quarantined)
            << repository.key().toStdString();
        for (const auto &f : review.report.findings)
            findings[repository.key()]
                << f.filePath + ":" + QString::number(f.line.value_or(0)) + " " + f.category;
    }
    for (const Case &c : cases) {
        const QString repository = c.shared.isEmpty() ? c.name : c.shared;
        const QString expected = c.shared.isEmpty() ? c.expected : c.name + "/" + c.expected;
        EXPECT_TRUE(findings.value(repository).contains(expected))
            << expected.toStdString() << " in " << findings.value(repository).join(", ").toStdString();
    }
    return findings;
}

} // namespace tandrel::test
