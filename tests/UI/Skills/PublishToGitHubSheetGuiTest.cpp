#include "Support/Capture/WaitUntil.h"
#include "SkillsScreenFixture.h"

#include "Core/TandrelError.h"
#include "Support/FakeGitHubCli.h"
#include "UI/Skills/PublishToGitHubSheet.h"
#include "UI/Skills/SegmentedPicker.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimeZone>
#include <QToolButton>

#include <future>

namespace {

using Options = std::optional<GitHubPublishOptions>;

class PublishToGitHubSheetGuiTest : public tandrel::test::SkillsScreenFixture
{
protected:
    Skill pdfTools()
    {
        return saveSkill("pdf-tools", "PDF Tools", "---\nname: PDF Tools\n---\n",
            [](SkillMetadata &m) { m.description = "Fill PDF forms"; });
    }
    static Skill withPublication(Skill skill)
    {
        skill.metadata.githubPublication = GitHubPublication { "https://github.com/tester/pdf-tools-skill",
            GitHubRepositoryVisibility::privateRepo, QString("abc"), "sha256:x",
            QDateTime(QDate(2026, 3, 4), QTime(10, 30), QTimeZone::utc()), "main" };
        return skill;
    }
    static void screenshot(QDialog *sheet, const char *name)
    {
        QDir().mkpath(TANDREL_BINARY_DIR "/screenshots");
        QCoreApplication::processEvents();
        sheet->adjustSize();
        sheet->grab().save(QString(TANDREL_BINARY_DIR "/screenshots/") + name);
    }
    static bool waitFor(const std::function<bool()> &condition) { return tandrel::test::waitUntil(condition, 10000); }

    // A runner the test releases by hand; it records what it was given.
    struct HeldRunner
    {
        std::shared_ptr<std::promise<std::optional<QString>>> release
            = std::make_shared<std::promise<std::optional<QString>>>();
        std::shared_ptr<std::vector<Options>> calls = std::make_shared<std::vector<Options>>();
        PublishToGitHubSheet::Runner runner()
        {
            auto future
                = std::make_shared<std::shared_future<std::optional<QString>>>(release->get_future().share());
            return [future, calls = calls](const Skill &, const Options &options) {
                calls->push_back(options);
                if (const std::optional<QString> failure = future->get())
                    throw TandrelError(*failure);
            };
        }
    };
};

} // namespace

TEST_F(PublishToGitHubSheetGuiTest, FirstPublicationDefaults)
{
    PublishToGitHubSheet sheet(pdfTools(), {});
    sheet.show();
    screenshot(&sheet, "publish-sheet-first.png");
    EXPECT_EQ(sheet.heading()->text(), "Publish to GitHub");
    EXPECT_EQ(sheet.repoNameField()->text(), "pdf-tools-skill");
    EXPECT_EQ(sheet.descriptionField()->text(), "Fill PDF forms");
    EXPECT_EQ(sheet.visibilityPicker()->segment(sheet.visibilityPicker()->currentIndex())->text(), "Private");
    EXPECT_TRUE(sheet.readmeCheckBox()->isChecked());
    EXPECT_EQ(sheet.primaryButton()->text(), "Publish");
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
    EXPECT_EQ(sheet.repositoryValue(), nullptr);
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.previewRows(), QStringList({ "SKILL.md" }));

    sheet.repoNameField()->setText("  \t ");
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    sheet.repoNameField()->setText("  mine  ");
    sheet.descriptionField()->setText(" as typed ");
    sheet.visibilityPicker()->setCurrentIndex(0);
    sheet.readmeCheckBox()->setChecked(false);
    EXPECT_EQ(sheet.options(),
        (GitHubPublishOptions { "mine", " as typed ", GitHubRepositoryVisibility::publicRepo, false }));

    Skill suffixed = pdfTools();
    suffixed.metadata.slug = "forms-skill";
    EXPECT_EQ(PublishToGitHubSheet(suffixed, {}).repoNameField()->text(), "forms-skill-skill");
}

TEST_F(PublishToGitHubSheetGuiTest, PublishedSkillOffersAnUpdate)
{
    HeldRunner held;
    PublishToGitHubSheet sheet(withPublication(pdfTools()), {}, nullptr, held.runner());
    sheet.show();
    screenshot(&sheet, "publish-sheet-published.png");
    EXPECT_EQ(sheet.heading()->text(), "Publish Update");
    EXPECT_EQ(sheet.primaryButton()->text(), "Publish Update");
    EXPECT_EQ(sheet.repositoryValue()->text(), "https://github.com/tester/pdf-tools-skill");
    EXPECT_EQ(sheet.lastPublishedValue()->text(),
        QLocale().toString(QDateTime(QDate(2026, 3, 4), QTime(10, 30), QTimeZone::utc()).toLocalTime(),
            QLocale::ShortFormat));
    EXPECT_EQ(sheet.repoNameField(), nullptr);
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
    sheet.primaryButton()->click();
    held.release->set_value(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !sheet.isPublishing(); }));
    ASSERT_EQ(held.calls->size(), 1u);
    EXPECT_FALSE(held.calls->front()); // an update, not a first publication
}

TEST_F(PublishToGitHubSheetGuiTest, PreviewShowsTwelveFilesAndCountsTheRest)
{
    const Skill skill = pdfTools();
    const QString folder = SkillStore::skillFolder("pdf-tools");
    for (int i = 1; i <= 11; ++i)
        writeFile(folder + QString("/docs/f%1.md").arg(i, 2, 10, QChar('0')), "x");
    PublishToGitHubSheet twelve(skill, {});
    twelve.show();
    EXPECT_EQ(twelve.previewRows().size(), 12);
    EXPECT_EQ(twelve.previewRows().last(), "docs/f11.md");

    writeFile(folder + "/docs/f12.md", "x");
    PublishToGitHubSheet thirteen(skill, {});
    thirteen.show();
    ASSERT_EQ(thirteen.previewRows().size(), 13);
    EXPECT_EQ(thirteen.previewRows().mid(0, 2), QStringList({ "SKILL.md", "docs/f01.md" }));
    EXPECT_EQ(thirteen.previewRows().last(), "+ 1 more");

    Skill missing = skill;
    missing.metadata.slug = "gone";
    PublishToGitHubSheet empty(missing, {});
    empty.show();
    EXPECT_TRUE(empty.previewRows().isEmpty());
}

TEST_F(PublishToGitHubSheetGuiTest, BusyThenErrorThenRetry)
{
    // The run and the publish callback may outlive a test that stopped early: they hold what
    // they use, never the test's locals.
    const auto slot = std::make_shared<std::unique_ptr<HeldRunner>>(std::make_unique<HeldRunner>());
    std::unique_ptr<HeldRunner> &held = *slot;
    const auto published = std::make_shared<int>(0);
    PublishToGitHubSheet sheet(
        pdfTools(), [published] { ++*published; }, nullptr,
        [slot](const Skill &skill, const Options &options) { (*slot)->runner()(skill, options); });
    sheet.show();
    sheet.primaryButton()->click();
    EXPECT_TRUE(sheet.isPublishing());
    EXPECT_EQ(sheet.primaryButton()->text(), "Publishing...");
    EXPECT_FALSE(sheet.primaryButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    // Still editable while it runs.
    EXPECT_TRUE(sheet.repoNameField()->isEnabled());

    held->release->set_value(QString("GraphQL: Name already exists on this account"));
    ASSERT_TRUE(waitFor([&] { return !sheet.isPublishing(); }));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), "GraphQL: Name already exists on this account");
    EXPECT_TRUE(sheet.primaryButton()->isEnabled());
    EXPECT_TRUE(sheet.isVisible());
    screenshot(&sheet, "publish-sheet-error.png");

    auto again = std::make_unique<HeldRunner>();
    auto *next = again.get();
    held = std::move(again);
    sheet.primaryButton()->click();
    // The last failure gone: the line says the run is under way.
    EXPECT_EQ(sheet.errorLabel()->text(), "Publishing...");
    EXPECT_FALSE(sheet.error());
    next->release->set_value(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return *published > 0; }));
    EXPECT_EQ(*published, 1);
    EXPECT_FALSE(sheet.isVisible());
}

// Publish keeps the keys while its run lasts; a person who moves on meanwhile
// keeps their place when the run fails, so a Space there publishes nothing.
TEST_F(PublishToGitHubSheetGuiTest, AFailedRunLeavesTheKeysWhereThePersonMovedThem)
{
    HeldRunner held;
    PublishToGitHubSheet sheet(pdfTools(), {}, nullptr, held.runner());
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    sheet.primaryButton()->setFocus();
    ASSERT_TRUE(sheet.primaryButton()->hasFocus());
    sheet.primaryButton()->click();
    ASSERT_TRUE(sheet.isPublishing());
    sheet.repoNameField()->setFocus();
    held.release->set_value(QString("gh: broken"));
    ASSERT_TRUE(waitFor([&] { return !sheet.isPublishing(); }));
    EXPECT_EQ(sheet.focusWidget(), sheet.repoNameField());
    EXPECT_EQ(held.calls->size(), 1u);
}

TEST_F(PublishToGitHubSheetGuiTest, OnPublishedComesOnceBeforeTheSheetCloses)
{
    HeldRunner held;
    // Held by the callback too, which runs even if the test stopped before the sheet closed.
    const auto sheet = std::make_shared<QPointer<PublishToGitHubSheet>>();
    const auto seen = std::make_shared<QStringList>();
    *sheet = new PublishToGitHubSheet(
        pdfTools(),
        [sheet, seen] { *seen << (*sheet && (*sheet)->isVisible() ? "open" : "closed"); }, nullptr,
        held.runner());
    // A sheet a failed check left open goes with the test.
    const auto closeLeftOpen = qScopeGuard([sheet] { delete sheet->data(); });
    (*sheet)->setAttribute(Qt::WA_DeleteOnClose);
    (*sheet)->show();
    (*sheet)->primaryButton()->click();
    held.release->set_value(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !*sheet; }));
    EXPECT_EQ(*seen, QStringList({ "open" }));
}

TEST_F(PublishToGitHubSheetGuiTest, ARunOutlivesCancel)
{
    HeldRunner held;
    QWidget presenter;
    int published = 0;
    QPointer<PublishToGitHubSheet> sheet = new PublishToGitHubSheet(
        pdfTools(), [&] { ++published; }, &presenter, held.runner());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->primaryButton()->click();
    sheet->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return !sheet; })); // closed and deleted while the run goes on
    held.release->set_value(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return published > 0; }));
    QTest::qWait(50); // clock: a quiet while shows that no second publish follows
    EXPECT_EQ(published, 1);
}

TEST_F(PublishToGitHubSheetGuiTest, TheSkillEditorPublishesThroughTheSheet)
{
    tandrel::test::FakeGitHubCli gh;
    pdfTools();
    SkillsHomeView home(model.get());
    home.setPublishSheetFactory(PublishToGitHubSheet::factory());
    home.show();
    ASSERT_TRUE(model->navigate(LibrarySelection::skill("pdf-tools")));
    home.editor()->publishAction()->trigger();
    auto *sheet = qobject_cast<PublishToGitHubSheet *>(home.editor()->publishSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->primaryButton()->click();
    ASSERT_TRUE(waitFor([&] { return !home.editor()->publishSheet(); }));
    const std::optional<Skill> stored = model->skill("pdf-tools");
    ASSERT_TRUE(stored && stored->metadata.githubPublication);
    EXPECT_EQ(stored->metadata.githubPublication->repoURL, "https://github.com/tester/pdf-tools-skill");
    EXPECT_EQ(home.editor()->publishAction()->text(), "Publish Update");
}
