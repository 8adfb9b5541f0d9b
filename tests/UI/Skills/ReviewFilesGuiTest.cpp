#include "FakeSkillReviewStore.h"
#include "ReviewFixtures.h"
#include "Support/Capture/WaitUntil.h"

#include "UI/Editors/CodeEditorView.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewFilesTab.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/UnavailableContentView.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace tandrel::test;
using Status = ExternalSkillReviewStatus;

class ReviewFilesGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_shared<FakeSkillReviewStore>(dir.path() + "/quarantine");
        package = store->root() + "/r1/repo";
        writeFile(package, "README.md", "# Tools\n");
        writeFile(package, "docs/a.md", "alpha\n");
        writeFile(package, "skills/deploy/SKILL.md", "---\nname: deploy\n---\n");
        writeFile(package, ".git/config", "[core]\n");
        view = std::make_unique<SkillReviewDetailView>(store);
        view->resize(1100, 700);
        view->show();
    }

    ExternalSkillReview record(const QString &packagePath = {}) const
    {
        return reviewRecord(
            "https://h/o/tools.git", Status::pending, 5, packagePath.isEmpty() ? package : packagePath);
    }
    QString show(const QString &path)
    {
        view->selectRelativePath(path);
        return view->state().fileError.value_or(QString());
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSkillReviewStore> store;
    QString package;
    std::unique_ptr<SkillReviewDetailView> view;
};

TEST_F(ReviewFilesGuiTest, TheDefaultFileIsThePrimaryDocumentElseTheFirstFileAtAnyDepth)
{
    view->setReview(record());
    EXPECT_EQ(view->state().selectedRelativePath, "docs/a.md");
    EXPECT_EQ(view->state().fileDraft, "alpha\n");
    EXPECT_EQ(view->state().fileLanguage, SkillFileLanguage::markdown);
    for (const ReviewFileEntry &entry : view->state().fileEntries)
        EXPECT_FALSE(entry.relativePath.startsWith(".git")) << entry.relativePath.toStdString();

    ExternalSkillReview withOverview = record();
    withOverview.overview = ReviewRepoOverview();
    withOverview.overview->primaryDocPath = QStringLiteral("missing/GUIDE.md");
    view->setReview(withOverview);
    EXPECT_EQ(view->state().selectedRelativePath, "missing/GUIDE.md");
    EXPECT_TRUE(view->state().fileError.value_or("").endsWith("No such file or directory"));
    view->selectTab(SkillReviewTab::files);
    EXPECT_EQ(view->filesTab()->shownBody(), "unavailable");
    EXPECT_EQ(view->filesTab()->unavailableState()->descriptionText(), view->state().fileError);

    const QString empty = store->root() + "/r2/repo";
    QDir().mkpath(empty);
    view->setReview(record(empty));
    view->selectTab(SkillReviewTab::files);
    EXPECT_EQ(view->state().selectedRelativePath, std::nullopt);
    EXPECT_EQ(view->filesTab()->pathLabel()->fullText(), "No file selected");
    EXPECT_EQ(view->filesTab()->shownBody(), "editor");
    EXPECT_EQ(view->filesTab()->editor()->text(), "");
}

TEST_F(ReviewFilesGuiTest, TheViewerRefusesWhatItCannotShow)
{
    writeFile(package, "big.json", QByteArray(1000001, ' '));
    writeFile(package, "limit.json", QByteArray(1000000, ' '));
    writeFile(package, "nul.txt", QByteArray("a\0b", 3));
    writeFile(package, "empty.md", "");
    writeFile(package, "latin1.txt", "caf\xe9");
    writeFile(dir.path(), "outside/secret.md", "secret\n");
    QFile::link(dir.path() + "/outside/secret.md", package + "/escape.md");
    QFile::link(package + "/docs/a.md", package + "/alias.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(package + "/pipe").constData(), 0600), 0);
    view->setReview(record());
    view->selectTab(SkillReviewTab::files);
    const struct
    {
        QString path;
        QString error;
    } cases[] = {
        { "limit.json", "" },
        { "empty.md", "" },
        { "big.json", "'big.json' is not a readable UTF-8 text file." },
        { "nul.txt", "'nul.txt' is not a readable UTF-8 text file." },
        { "latin1.txt", "'latin1.txt' is not a readable UTF-8 text file." },
        { "pipe", "'pipe' is not a readable UTF-8 text file." },
        { "docs/../README.md", "'docs/../README.md' is not a valid review package path." },
        { "escape.md", "'escape.md' resolves outside the quarantined package." },
        { " README.md \n", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(show(c.path), c.error);
        EXPECT_EQ(view->filesTab()->shownBody(), c.error.isEmpty() ? "editor" : "unavailable");
        if (!c.error.isEmpty()) {
            EXPECT_EQ(view->state().fileDraft, "");
            EXPECT_EQ(view->state().fileLanguage, SkillFileLanguage::plainText);
        }
    }
    EXPECT_EQ(view->state().fileDraft, "# Tools\n");

    show("alias.txt");
    EXPECT_EQ(view->state().fileLanguage, SkillFileLanguage::markdown);
    show("skills");
    EXPECT_EQ(view->filesTab()->shownBody(), "folder");
    EXPECT_EQ(view->state().fileError, std::nullopt);
}

TEST_F(ReviewFilesGuiTest, RevealShowsTheResolvedFileOrThePackageAndNothingOutside)
{
    writeFile(package, "big.json", QByteArray(1000001, ' '));
    writeFile(dir.path(), "outside/secret.md", "secret\n");
    QFile::link(dir.path() + "/outside/secret.md", package + "/escape.md");
    QStringList revealed;
    view->setRevealer([&](const QString &path) { revealed.append(path); });
    view->setReview(record());
    view->selectTab(SkillReviewTab::files);
    show("big.json");
    ASSERT_EQ(view->filesTab()->shownBody(), "unavailable");
    view->filesTab()->revealButton()->click();
    show("escape.md");
    view->filesTab()->revealButton()->click();
    view->header()->revealButton()->click();
    const QString resolved = QFileInfo(package).canonicalFilePath();
    EXPECT_EQ(revealed, QStringList({ resolved + "/big.json", package }));
}

TEST_F(ReviewFilesGuiTest, CopyPackagePathPutsExactlyThePathOnTheClipboard)
{
    ExternalSkillReview approved = record();
    approved.status = Status::approved;
    QGuiApplication::clipboard()->setText("something else");
    view->setReview(approved);
    view->decisionBar()->copyPathButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), package);
}

TEST_F(ReviewFilesGuiTest, APackageOutsideTheQuarantineFolderIsNeitherListedNorRead)
{
    writeFile(dir.path(), "outside/secret.md", "secret\n");
    ExternalSkillReview elsewhere = record(dir.path() + "/outside");
    elsewhere.overview = ReviewRepoOverview();
    elsewhere.overview->primaryDocPath = QStringLiteral("secret.md");
    view->setReview(elsewhere);
    EXPECT_TRUE(view->state().fileEntries.isEmpty());
    EXPECT_EQ(view->state().fileDraft, "");
    EXPECT_TRUE(view->state().fileError.has_value());
}

TEST_F(ReviewFilesGuiTest, ARescanKeepsTheSelectedFileAndAnotherRecordChoosesAgain)
{
    ExternalSkillReview first = record();
    view->setReview(first);
    view->selectTab(SkillReviewTab::files);
    show("README.md");
    writeFile(package, "README.md", "# Tools v2\n");
    ExternalSkillReview rescanned = first;
    rescanned.report.scannedAt = at(90);
    view->setReview(rescanned);
    EXPECT_EQ(view->state().selectedRelativePath, "README.md");
    EXPECT_EQ(view->state().fileDraft, "# Tools v2\n");
    EXPECT_EQ(view->state().selectedTab, SkillReviewTab::files);

    view->setReview(record());
    EXPECT_EQ(view->state().selectedRelativePath, "docs/a.md");
    EXPECT_EQ(view->state().selectedTab, SkillReviewTab::overview);
}

TEST_F(ReviewFilesGuiTest, TheTreePutsFoldersAndSkillsFirstAndClicksLoadTheRow)
{
    view->setReview(record());
    view->selectTab(SkillReviewTab::files);
    QTreeView *tree = view->filesTab()->tree();
    QAbstractItemModel *model = tree->model();
    QStringList top;
    for (int row = 0; row < model->rowCount(); ++row)
        top.append(model->index(row, 0).data().toString());
    EXPECT_EQ(top.mid(0, 2), QStringList({ "docs", "skills" }));
    EXPECT_FALSE(top.contains(".git"));
    const QModelIndex readme = model->index(int(top.indexOf("README.md")), 0);
    tree->setCurrentIndex(readme);
    EXPECT_EQ(view->state().selectedRelativePath, "README.md");
    EXPECT_EQ(view->filesTab()->editor()->text(), "# Tools\n");
}

} // namespace
