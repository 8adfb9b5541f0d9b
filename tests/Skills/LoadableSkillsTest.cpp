// Skills Tandrel makes, saves and installs are folders agent tools load: YAML
// front matter whose name is the folder's name under the tools' name rule,
// and a description of 1 to 1024 characters.
#include "Install/SkillInstaller.h"
#include "Library/SkillFrontMatter.h"
#include "Library/SkillNameRule.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModelFixture.h"
#include "Skills/InstallInstructionBuilder.h"
#include "Skills/SkillReviewBrowser.h"
#include "Support/SkillsReferenceValidator.h"
#include "UI/Skills/InstallPackageSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using tandrel::test::SkillsReferenceValidator;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What the interview leaves in a session's out/SKILL.md: a folded description
// with ": " in it.
const QByteArray interviewSkill = "---\n"
                                  "name: invoice-triage\n"
                                  "description: >\n"
                                  "  Sorts incoming invoices by vendor and flags overdue ones.\n"
                                  "  Use when: a PDF invoice arrives.\n"
                                  "---\n\n# Invoice triage\n\n1. Open the invoice.\n";

const QByteArray reviewedSkill = "---\r\n"
                                 "name: \"pdf-kit\"\r\n"
                                 "description: 'Fills PDF forms: tax, visa and lease.'\r\n"
                                 "---\r\n\r\n# PDF kit\r\n";

class LoadableSkills : public tandrel::test::LibraryModelFixture
{
protected:
    QString home() const { return m_home.path(); }

    // Runs the install command Install Skills offers for Claude.
    QString install(const InstallPackageSource &source)
    {
        const InstallTargetDefinition claude = InstallInstructionBuilder::knownTargets(home()).first();
        const auto command
            = InstallInstructionBuilder::installCommand(source.packageURL, claude, source.installName);
        if (!command)
            return {};
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        // shell: the line the application builds is what is tested, read by the real shell
        // clock: the shell runs the application's line, its end the state waited for
        shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("eval \"$1\""), QStringLiteral("sh"), *command });
        shell.closeWriteChannel();
        EXPECT_TRUE(shell.waitForFinished(30'000));
        EXPECT_EQ(shell.exitCode(), 0) << command->toStdString() << shell.readAll().toStdString();
        return home() + QStringLiteral("/.claude/skills/")
            + source.installName.value_or(QFileInfo(source.packageURL).fileName());
    }

    // A review's copy is a clone: a git work tree whose index the install reads.
    void commitAll(const QString &folder)
    {
        for (const QStringList &arguments : { QStringList { "init", "-q" }, QStringList { "add", "-A" },
                 QStringList { "-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q",
                     "-m", "c" } }) {
            QProcess git;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("HOME"), home());
            git.setProcessEnvironment(environment);
            git.start(QStringLiteral("git"), QStringList { QStringLiteral("-C"), folder } + arguments);
            EXPECT_TRUE(git.waitForFinished(30'000) || git.state() == QProcess::NotRunning);
            EXPECT_EQ(git.exitCode(), 0) << arguments.join(' ').toStdString();
        }
    }

    // A New Skill, an interview's skill saved to the library, the installed
    // copies of both, and the installed copy of an approved review.
    QStringList makeSkills()
    {
        auto model = makeModel();
        const std::optional<Skill> blank = model->createBlankSkill(QStringLiteral("Untitled Skill"));
        EXPECT_TRUE(blank.has_value()) << model->lastErrorText().toStdString();

        const QString contents = QString::fromUtf8(interviewSkill);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString proposed = SkillInstaller::proposedName(contents, now);
        EXPECT_EQ(proposed, "invoice-triage");
        const Skill saved = SkillStore::save(SkillInstaller::skillToSave(proposed, contents,
            SkillOrigin::session(QStringLiteral("S1")), false, SkillStore::loadLibrary(), now));
        EXPECT_EQ(saved.metadata.description,
            "Sorts incoming invoices by vendor and flags overdue ones. Use when: a PDF invoice arrives.");
        model->reloadSkills();

        const QString repo = library.root() + QStringLiteral("/quarantine/0F0F/repo");
        writeFile(repo + QStringLiteral("/SKILL.md"), reviewedSkill);
        writeFile(repo + QStringLiteral("/README.md"), "# PDF Tools\n\nForms, filled.\n");
        commitAll(repo);
        ExternalSkillReview review;
        review.id = QUuid::createUuid();
        review.repositoryURL = QStringLiteral("https://example.test/octo/pdf-tools.git");
        review.packagePath = repo;
        review.status = ExternalSkillReviewStatus::approved;
        review.overview = SkillReviewBrowser::buildOverview(repo);
        EXPECT_EQ(review.displayTitle(), "PDF Tools");

        QStringList folders { SkillStore::skillFolder(QStringLiteral("untitled-skill")),
            SkillStore::skillFolder(QStringLiteral("invoice-triage")) };
        const QList<InstallPackageSource> sources
            = InstallPackageSources::packageSources(model->skills(), { review });
        EXPECT_EQ(sources.size(), 3);
        for (const InstallPackageSource &source : sources)
            folders << install(source);
        return folders;
    }

    QTemporaryDir m_home;
};

} // namespace

TEST_F(LoadableSkills, NewSavedAndInstalledSkillsFollowTheAgentSkillRules)
{
    const QStringList folders = makeSkills();
    QStringList installed = folders.mid(2);
    installed.sort();
    EXPECT_EQ(installed.join('\n').toStdString(),
        QStringList({ home() + "/.claude/skills/invoice-triage", home() + "/.claude/skills/pdf-kit",
                        home() + "/.claude/skills/untitled-skill" })
            .join('\n')
            .toStdString());
    for (const QString &folder : folders) {
        QFile file(folder + QStringLiteral("/SKILL.md"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << folder.toStdString();
        const SkillFrontMatter frontMatter = SkillFrontMatter::read(QString::fromUtf8(file.readAll()));
        ASSERT_EQ(frontMatter.form, SkillFrontMatter::Form::yaml) << folder.toStdString();
        const QString name = frontMatter.value(QStringLiteral("name")).value_or(QString());
        EXPECT_TRUE(SkillNameRule::isValid(name)) << name.toStdString();
        EXPECT_EQ(name, QFileInfo(folder).fileName());
        const QString description = frontMatter.value(QStringLiteral("description")).value_or(QString());
        EXPECT_FALSE(description.trimmed().isEmpty()) << folder.toStdString();
        EXPECT_LE(description.size(), 1024);
    }
    // The library keeps showing the name the user gave.
    EXPECT_EQ(SkillStore::loadSkill(QStringLiteral("untitled-skill"))->metadata.name, "Untitled Skill");
}

TEST_F(LoadableSkills, TheReferenceValidatorAcceptsThem)
{
    QString whyNot;
    const std::optional<SkillsReferenceValidator> validator = SkillsReferenceValidator::find(&whyNot);
    // scripts/install-deps.sh installs it: missing, the check fails rather than passes unseen.
    ASSERT_TRUE(validator) << whyNot.toStdString();
    for (const QString &folder : makeSkills()) {
        QString output;
        EXPECT_TRUE(validator->validate(folder, &output)) << folder.toStdString() << "\n"
                                                          << output.toStdString();
    }
    // And it does refuse what Tandrel used to write.
    const QString old = library.tempPath() + QStringLiteral("/untitled-skill");
    writeFile(old + QStringLiteral("/SKILL.md"),
        "---\nname: Untitled Skill\ndescription: Describe what this skill does in one line.\n---\n");
    QString output;
    EXPECT_FALSE(validator->validate(old, &output));
    EXPECT_TRUE(output.contains("must match skill name")) << output.toStdString();
}
