#include "SkillsScreenFixture.h"

#include "Library/SkillStoreError.h"
#include "UI/Skills/SkillInstallSheet.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

namespace {

class SkillInstallSheetGuiTest : public tandrel::test::SkillsScreenFixture
{
protected:
    std::unique_ptr<SkillInstallSheet> open(
        const QByteArray &text, SkillOrigin origin = SkillOrigin::session("s1"))
    {
        writeFile(interviewFile(), text);
        return openFile(interviewFile(), std::move(origin));
    }
    std::unique_ptr<SkillInstallSheet> openFile(const QString &path, SkillOrigin origin)
    {
        auto sheet = std::make_unique<SkillInstallSheet>(
            path, std::move(origin), model.get(), [this](const QString &name) { installed.append(name); });
        sheet->setRevealAction([this](const QString &item) { revealed.append(item); });
        sheet->show();
        return sheet;
    }
    QString interviewFile() const { return dataHome.path() + "/session/out/SKILL.md"; }

    QStringList installed;
    QStringList revealed;
};

// The folders Tandrel makes on the way to the vault belong to the paths shown.
class PathsShownAreUsedGuiTest : public SkillInstallSheetGuiTest
{
protected:
    void SetUp() override
    {
        SkillInstallSheetGuiTest::SetUp();
        previousHome = qgetenv("HOME");
    }
    void TearDown() override
    {
        qputenv("HOME", previousHome);
        SkillInstallSheetGuiTest::TearDown();
    }

    // Every folder below `top` that is readable by anyone but its owner.
    static QStringList openFoldersBelow(const QString &top)
    {
        QStringList open;
        QDirIterator folders(top, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (folders.hasNext()) {
            const QString folder = folders.next();
            struct stat status;
            if (::lstat(QFile::encodeName(folder).constData(), &status) == 0 && (status.st_mode & 07777) != 0700)
                open.append(folder + QStringLiteral(" ") + QString::number(status.st_mode & 07777, 8));
        }
        return open;
    }

    QByteArray previousHome;
};

} // namespace

TEST_F(SkillInstallSheetGuiTest, FrontMatterNamesTheSkillAndTheFieldOnlyChoosesTheFolder)
{
    auto sheet = open("---\nname: Code Review\ndescription: Reviews code\n---\nSteps\n");
    // A picture of the sheet for the build folder, to look at.
    QDir().mkpath(TANDREL_BINARY_DIR "/screenshots");
    sheet->grab().save(TANDREL_BINARY_DIR "/screenshots/skill-install-sheet.png");
    EXPECT_EQ(sheet->nameField()->text(), "Code Review");
    EXPECT_EQ(sheet->vaultPathText(), "Vault path: " + dataHome.path() + "/Tandrel/skills/code-review/");
    EXPECT_EQ(sheet->previewText(), "---\nname: Code Review\ndescription: Reviews code\n---\nSteps\n");
    EXPECT_FALSE(sheet->overwriteShown());
    sheet->nameField()->setText("Reviewer 2");
    sheet->saveButton()->click();
    EXPECT_EQ(installed, QStringList({ "Code Review" }));
    EXPECT_FALSE(sheet->isVisible());
    const std::optional<Skill> saved = SkillStore::loadSkill("reviewer-2");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->metadata.name, "Code Review");
    EXPECT_EQ(saved->metadata.description, "Reviews code");
    EXPECT_EQ(saved->metadata.originSessionId, "s1");
    EXPECT_EQ(saved->body, "---\nname: Code Review\ndescription: Reviews code\n---\nSteps\n");
    // Saved through the library: the list has it at once.
    ASSERT_EQ(model->skills().size(), 1);
    EXPECT_EQ(model->skills()[0].metadata.slug, "reviewer-2");
}

TEST_F(SkillInstallSheetGuiTest, WithoutFrontMatterTheNameIsATimestamp)
{
    auto sheet = open("# Just steps\n", SkillOrigin::projectStep("p1", "step"));
    const QString name = sheet->nameField()->text();
    ASSERT_TRUE(name.startsWith("tandrel-")) << name.toStdString();
    EXPECT_EQ(name.size(), QString("tandrel-").size() + 10);
    sheet->saveButton()->click();
    EXPECT_EQ(installed, QStringList({ name }));
    const std::optional<Skill> saved = SkillStore::loadSkill(name);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->metadata.name, name);
    EXPECT_EQ(saved->metadata.description, "");
    EXPECT_EQ(saved->metadata.originProjectId, "p1");
    EXPECT_EQ(saved->metadata.originSessionId, std::nullopt);
}

TEST_F(SkillInstallSheetGuiTest, AnExistingFolderNameAsksForOverwrite)
{
    saveSkill("code-review", "Old");
    auto sheet = open("---\nname: Code Review\n---\nnew\n");
    EXPECT_TRUE(sheet->overwriteShown());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->overwriteToggle()->setChecked(true);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    // Typing on to a free name hides the box and unticks it.
    sheet->nameField()->setText("Code Reviewer");
    EXPECT_FALSE(sheet->overwriteShown());
    EXPECT_FALSE(sheet->overwriteToggle()->isChecked());
    sheet->nameField()->setText("code review");
    EXPECT_TRUE(sheet->overwriteShown());
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // A name with no slug hides the box but keeps its tick.
    sheet->overwriteToggle()->setChecked(true);
    sheet->nameField()->setText("!!");
    EXPECT_FALSE(sheet->overwriteShown());
    EXPECT_TRUE(sheet->overwriteToggle()->isChecked());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->vaultPathText(), "Vault path: " + dataHome.path() + "/Tandrel/skills//");
    sheet->saveButton()->click();
    EXPECT_EQ(sheet->errorText(), "Save failed: Skill name produced an empty slug.");
    EXPECT_TRUE(installed.isEmpty());
    sheet->nameField()->setText("");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->vaultPathText(), "Vault path: " + dataHome.path() + "/Tandrel/skills/<slug>/");
}

TEST_F(SkillInstallSheetGuiTest, OverwriteKeepsTheEntrysOwnFieldsAndPlace)
{
    saveSkill("first", "First");
    GitHubPublication publication;
    publication.repoURL = "https://example.invalid/r";
    publication.lastPublishedAt = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    const Skill old = saveSkill("code-review", "Old", "old", [&](SkillMetadata &metadata) {
        metadata.collection = "Work";
        metadata.tags = { "a", "b" };
        metadata.isFavourite = true;
        metadata.shortcut = "cr";
        metadata.createdAt = QDateTime::fromSecsSinceEpoch(42, Qt::UTC);
        metadata.bundle = "B";
        metadata.bundleSubSlug = "sub";
        metadata.githubPublication = publication;
        metadata.originProjectId = "old-project";
    });
    saveSkill("last", "Last");
    auto sheet = open("---\nname: Code Review\ndescription: New\n---\nnew\n", SkillOrigin::session("s9"));
    sheet->overwriteToggle()->setChecked(true);
    sheet->saveButton()->click();
    ASSERT_EQ(installed, QStringList({ "Code Review" }));
    const SkillLibrary index = SkillStore::loadLibrary();
    ASSERT_EQ(index.skills.size(), 3);
    const SkillMetadata &entry = index.skills[1];
    EXPECT_EQ(entry.slug, "code-review");
    EXPECT_EQ(entry.name, "Code Review");
    EXPECT_EQ(entry.description, "New");
    EXPECT_EQ(entry.collection, "Work");
    EXPECT_EQ(entry.tags, QStringList({ "a", "b" }));
    EXPECT_TRUE(entry.isFavourite);
    EXPECT_EQ(entry.shortcut, "cr");
    EXPECT_EQ(entry.createdAt, old.metadata.createdAt);
    EXPECT_EQ(entry.bundle, "B");
    EXPECT_EQ(entry.bundleSubSlug, "sub");
    EXPECT_EQ(entry.githubPublication, publication);
    EXPECT_EQ(entry.originSessionId, "s9");
    EXPECT_EQ(entry.originProjectId, std::nullopt);
    EXPECT_EQ(
        SkillStore::loadSkill("code-review")->body, "---\nname: Code Review\ndescription: New\n---\nnew\n");
}

TEST_F(SkillInstallSheetGuiTest, AFolderTheIndexDoesNotListIsWrittenInto)
{
    writeFile(SkillStore::skillsRoot() + "/stray/notes.md", "kept");
    auto sheet = open("---\nname: Stray\n---\nx\n");
    EXPECT_FALSE(sheet->overwriteShown());
    sheet->saveButton()->click();
    EXPECT_EQ(installed, QStringList({ "Stray" }));
    EXPECT_EQ(readAll(SkillStore::skillsRoot() + "/stray/notes.md"), "kept");
}

TEST_F(SkillInstallSheetGuiTest, AnUnreadableFileStillSavesWhatIsTyped)
{
    auto sheet = openFile(dataHome.path() + "/missing/SKILL.md", SkillOrigin::none());
    EXPECT_TRUE(sheet->errorText().startsWith("Couldn't read SKILL.md: "))
        << sheet->errorText().toStdString();
    EXPECT_EQ(sheet->previewText(), "");
    EXPECT_EQ(sheet->nameField()->text(), "");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    sheet->nameField()->setText("Empty One");
    sheet->saveButton()->click();
    EXPECT_EQ(installed, QStringList({ "Empty One" }));
    EXPECT_EQ(SkillStore::loadSkill("empty-one")->body, "");

    auto binary = open(QByteArray("\xff\xfe\x00", 3));
    EXPECT_TRUE(binary->errorText().startsWith("Couldn't read SKILL.md: "));
}

TEST_F(SkillInstallSheetGuiTest, AFailedSaveKeepsTheSheetAndRevealShowsTheInterviewFile)
{
    saveSkill("other", "Other");
    damageIndex();
    auto sheet = open("---\nname: Broken\n---\nx\n");
    sheet->saveButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_EQ(sheet->errorText(),
        "Save failed: "
            + SkillStoreError::unreadableIndex(SkillStore::skillsRoot() + "/library.json").description());
    sheet->revealButton()->click();
    EXPECT_EQ(revealed, QStringList({ interviewFile() }));
    EXPECT_TRUE(sheet->isVisible());
}

// The sheet names the folder the skill is then written to, wherever
// XDG_DATA_HOME points, with "~" for the home folder; every folder made on
// the way is private.
TEST_F(PathsShownAreUsedGuiTest, TheVaultPathIsTheFolderTheSkillLandsIn)
{
    const QString home = dataHome.path() + "/home";
    QTemporaryDir elsewhere;
    struct Case
    {
        QString dataHome;
        QString shownVault;
    };
    const QList<Case> cases {
        { home + "/my data", "~/my data/Tandrel/skills/" },
        { home + "/.local/share", "~/.local/share/Tandrel/skills/" },
        { elsewhere.path() + "/data", elsewhere.path() + "/data/Tandrel/skills/" },
    };
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", home.toUtf8());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &item = cases[i];
        SCOPED_TRACE(item.dataHome.toStdString());
        qputenv("XDG_DATA_HOME", item.dataHome.toUtf8());
        auto sheet = open("---\nname: Code Review\n---\nSteps\n");
        const QString slug = QStringLiteral("field-notes-%1").arg(i);
        sheet->nameField()->setText(slug);
        EXPECT_EQ(sheet->vaultPathText(), "Vault path: " + item.shownVault + slug + "/");
        sheet->saveButton()->click();
        EXPECT_EQ(installed.size(), i + 1);
        EXPECT_TRUE(QFileInfo(item.dataHome + "/Tandrel/skills/" + slug + "/SKILL.md").isFile());
        EXPECT_EQ(openFoldersBelow(home), QStringList());
        EXPECT_EQ(openFoldersBelow(elsewhere.path()), QStringList());
    }
}
