#include "Support/SkillsReferenceValidator.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

namespace tandrel::test {

std::optional<SkillsReferenceValidator> SkillsReferenceValidator::find(QString *whyNot)
{
    const QString prefix = QStringLiteral(TANDREL_BINARY_DIR "/skills-ref");
    const QString program = prefix + QStringLiteral("/node_modules/.bin/skills-ref");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString npm = QStandardPaths::findExecutable(QStringLiteral("npm"));
    if (node.isEmpty() || npm.isEmpty()) {
        *whyNot = QStringLiteral("Node.js and npm are not installed, so skills-ref cannot run");
        return std::nullopt;
    }
    QDir().mkpath(prefix);
    // Tests run in parallel; one installs while the others wait for it.
    QLockFile lock(prefix + QStringLiteral("/install.lock"));
    lock.setStaleLockTime(0);
    // clock: a bound on the wait for another test's install lock, a state
    if (!lock.tryLock(300'000)) {
        *whyNot = QStringLiteral("another test held the skills-ref install lock for 5 minutes");
        return std::nullopt;
    }
    if (!QFileInfo(program).isExecutable()) {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // clock: runs a tool named by the caller; its end is the state waited for
        install.start(npm,
            { QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                QStringLiteral("--prefix"), prefix, QStringLiteral("skills-ref@0.1.5") });
        install.closeWriteChannel();
        const bool finished = install.waitForFinished(240'000);
        if (!finished)
            install.kill();
        if (!finished || install.exitCode() != 0 || !QFileInfo(program).isExecutable()) {
            *whyNot = QStringLiteral("npm could not install skills-ref@0.1.5: ")
                + QString::fromUtf8(install.readAll()).right(400);
            return std::nullopt;
        }
    }
    return SkillsReferenceValidator(program);
}

bool SkillsReferenceValidator::validate(const QString &folder, QString *output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(m_program, { QStringLiteral("validate"), folder });
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        *output = QStringLiteral("skills-ref did not finish within 60 s");
        return false;
    }
    *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace tandrel::test
