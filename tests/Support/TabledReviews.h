#pragma once

#include "Skills/SkillQuarantineStore.h"
#include "Support/GitServer.h"

#include <QMap>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

namespace tandrel::test {

// Writes the package into a fresh folder, with its execute bits, and the
// first fenced block of its SKILL.md as fenceAs (with an execute bit) when
// that is given, as an agent saves it; runs command there with a stand-in
// `curl` first on the PATH that leaves a mark and prints "echo RAN". True
// when the download line really ran. A command word starting "./" is a file
// of the folder.
bool packageRunsItsDownload(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QString &fenceAs, const QStringList &command);

// A table of packages through the store: each case's commands run first,
// side by side (a missing program fails the test), then the packages are
// served (cases naming a shared repository as folders of it, with their
// execute bits) and every repository reviewed; each must end quarantined but
// those whose name starts with `controls`, and each case's expected finding must be there. The findings
// ("path:line category") by repository.
template <typename Case, std::size_t count>
QMap<QString, QStringList> expectReviewedAsTabled(
    GitServer &server, const Case (&cases)[count], const QString &controls)
{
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
