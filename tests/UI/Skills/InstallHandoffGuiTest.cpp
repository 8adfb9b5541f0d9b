#include "FakeSkillReviewStore.h"
#include "ReviewFixtures.h"
#include "SkillsScreenFixture.h"

#include "Skills/InstallInstructionBuilder.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/InstallHandoffView.h"
#include "UI/Skills/InstallTargetCard.h"
#include "UI/Skills/InstallTargetGrid.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/SegmentedPicker.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

using namespace tandrel::test;
using Status = ExternalSkillReviewStatus;

class InstallHandoffGuiTest : public SkillsScreenFixture
{
protected:
    void SetUp() override
    {
        SkillsScreenFixture::SetUp();
        previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    void TearDown() override
    {
        view.reset();
        screen.reset();
        qputenv("HOME", previousHome);
        SkillsScreenFixture::TearDown();
    }

    InstallHandoffView *showView()
    {
        view = std::make_unique<InstallHandoffView>(model.get());
        view->setOpenActions({ [this](const QString &path) { revealed << path; },
            [this](const QUrl &url) { opened << url; } });
        view->resize(900, 700);
        view->show();
        return view.get();
    }
    InstallTargetCard *card(InstallTargetKind kind) const
    {
        for (InstallTargetCard *card : view->cards()) {
            if (card->target().kind == kind)
                return card;
        }
        return nullptr;
    }
    QStringList pickerItems() const
    {
        QStringList items;
        for (int i = 0; i < view->packagePicker()->count(); ++i)
            items << view->packagePicker()->itemText(i) + "=" + view->packagePicker()->itemData(i).toString();
        return items;
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    void screenshot(QWidget *widget, const char *name)
    {
        QDir().mkpath(TANDREL_BINARY_DIR "/screenshots");
        QCoreApplication::processEvents();
        widget->grab().save(QString(TANDREL_BINARY_DIR "/screenshots/") + name);
    }

    QTemporaryDir home;
    QByteArray previousHome;
    std::unique_ptr<InstallHandoffView> view;
    std::unique_ptr<InstallTargetsView> screen;
    QStringList revealed;
    QList<QUrl> opened;
};

} // namespace

TEST_F(InstallHandoffGuiTest, NothingToOfferDisablesTheCopies)
{
    showView();
    EXPECT_EQ(pickerItems(), QStringList({ "Select a package=" }));
    EXPECT_EQ(view->packagePathLabel()->text(),
        "Choose a Tandrel skill or approved reviewed repo before copying install commands.");
    ASSERT_EQ(view->cards().size(), 6);
    for (InstallTargetCard *card : view->cards()) {
        EXPECT_FALSE(card->copyPathButton()->isEnabled());
        EXPECT_FALSE(card->copyCommandButton()->isEnabled());
    }
    screenshot(view.get(), "install-handoff-empty.png");
}

TEST_F(InstallHandoffGuiTest, PackagesAreSkillsThenApprovedReviews)
{
    saveSkill("pdf-tools", "PDF Tools");
    saveSkill("unnamed", "");
    ExternalSkillReview approved = reviewRecord("https://github.com/octo/forms.git", Status::approved, 5,
        dataHome.path() + "/Tandrel/quarantine/A/repo");
    ExternalSkillReview pending = reviewRecord("https://github.com/octo/pending", Status::pending, 9);
    ExternalSkillReview rejected = reviewRecord("https://github.com/octo/rejected", Status::rejected, 8);
    showView();
    view->setReviews({ pending, approved, rejected });

    const QString reviewID = "review:" + approved.id.toString(QUuid::WithoutBraces).toUpper();
    const QStringList items = pickerItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], "Select a package=");
    EXPECT_EQ(QStringList(items.mid(1, 2)).join(',').count("skill:"), 2);
    EXPECT_TRUE(items.contains("unnamed=skill:unnamed"));
    EXPECT_TRUE(items.contains("PDF Tools=skill:pdf-tools"));
    EXPECT_EQ(items[3], "forms=" + reviewID);
    const InstallPackageSource source = view->packageSources().last();
    EXPECT_EQ(source.subtitle, "Approved repo review");
    EXPECT_EQ(source.installName, "forms");

    QSignalSpy chosen(view.get(), &InstallHandoffView::packageChosen);
    view->packagePicker()->activated(3);
    view->packagePicker()->activated(0);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[0][0].value<std::optional<QString>>(), reviewID);
    EXPECT_EQ(chosen[1][0].value<std::optional<QString>>(), std::nullopt);

    view->setSelectedPackageID(reviewID);
    EXPECT_EQ(view->packagePicker()->currentText(), "forms");
    EXPECT_EQ(view->packagePathLabel()->text(), dataHome.path() + "/Tandrel/quarantine/A/repo");
    EXPECT_TRUE(card(InstallTargetKind::claude)->copyCommandButton()->isEnabled());

    // The review no longer approved: no package, the choice kept for later.
    view->setReviews({ pending });
    EXPECT_FALSE(view->selectedPackage());
    EXPECT_EQ(view->selectedPackageID(), reviewID);
    EXPECT_FALSE(card(InstallTargetKind::claude)->copyPathButton()->isEnabled());
    view->setReviews({ approved });
    EXPECT_EQ(view->selectedPackage()->id, reviewID);
}

TEST_F(InstallHandoffGuiTest, CardsShowTheirFolderAndOpenIt)
{
    QDir().mkpath(home.path() + "/.claude/skills");
    writeFile(home.path() + "/.codex/skills", "a file where the folder would be");
    showView();
    const struct
    {
        InstallTargetKind kind;
        QString status;
        LibraryStyle::Tone tone;
        bool openEnabled;
    } cases[] = {
        { InstallTargetKind::claude, "Folder found", LibraryStyle::Tone::green, true },
        { InstallTargetKind::codex, "Folder found", LibraryStyle::Tone::green, true },
        { InstallTargetKind::gemini, "Folder not found", LibraryStyle::Tone::orange, false },
    };
    for (const auto &c : cases) {
        InstallTargetCard *target = card(c.kind);
        EXPECT_EQ(target->statusLabel()->text(), c.status) << target->target().title.toStdString();
        EXPECT_EQ(LibraryStyle::toneOf(target->statusLabel()), c.tone);
        EXPECT_EQ(target->openButton()->isEnabled(), c.openEnabled);
        EXPECT_EQ(target->openButton()->text(), "Open Folder");
        EXPECT_EQ(target->folderLabel()->fullText(), *target->target().folderURL);
    }
    card(InstallTargetKind::claude)->openButton()->click();
    EXPECT_EQ(revealed, QStringList({ home.path() + "/.claude/skills" }));

    InstallTargetCard *chat = card(InstallTargetKind::chatGPT);
    EXPECT_EQ(chat->statusLabel(), nullptr);
    EXPECT_EQ(chat->hintLabel()->text(),
        "Use the package contents manually in ChatGPT project or GPT configuration.");
    EXPECT_EQ(chat->openButton()->text(), "Open Docs");
    EXPECT_TRUE(chat->openButton()->isEnabled());
    chat->openButton()->click();
    EXPECT_EQ(opened, QList<QUrl>({ *chat->target().docsURL }));

    // A folder made elsewhere shows at the next refresh.
    QDir().mkpath(home.path() + "/.gemini/skills");
    view->refresh();
    EXPECT_EQ(card(InstallTargetKind::gemini)->statusLabel()->text(), "Folder found");
}

TEST_F(InstallHandoffGuiTest, CopiesPutTextOnTheClipboardAndReportIt)
{
    saveSkill("pdf-tools", "PDF Tools");
    ExternalSkillReview approved = reviewRecord("https://github.com/octo/it's-forms", Status::approved, 5,
        dataHome.path() + "/Tandrel/quarantine/B/repo");
    showView();
    view->setReviews({ approved });
    QSignalSpy notices(view.get(), &InstallHandoffView::noticed);

    view->setSelectedPackageID(QString("skill:pdf-tools"));
    EXPECT_FALSE(card(InstallTargetKind::chatGPT)->copyCommandButton()->isEnabled());
    EXPECT_TRUE(card(InstallTargetKind::chatGPT)->copyPathButton()->isEnabled());
    EXPECT_TRUE(card(InstallTargetKind::cursor)
                    ->copyCommandButton()
                    ->isEnabled()); // its folder is made by the command
    card(InstallTargetKind::chatGPT)->copyPathButton()->click();
    EXPECT_EQ(clipboard(), SkillStore::skillsRoot() + "/pdf-tools");
    card(InstallTargetKind::codex)->copyCommandButton()->click();
    EXPECT_EQ(clipboard(),
        "mkdir -p '" + home.path() + "/.codex/skills' && cp -R '" + SkillStore::skillsRoot() + "/pdf-tools' '"
            + home.path() + "/.codex/skills'/");

    view->setSelectedPackageID("review:" + approved.id.toString(QUuid::WithoutBraces).toUpper());
    card(InstallTargetKind::claude)->copyCommandButton()->click();
    EXPECT_EQ(clipboard(),
        "mkdir -p '" + home.path() + "/.claude/skills/it-s-forms' && git -C '" + dataHome.path()
            + "/Tandrel/quarantine/B/repo' -c core.symlinks=false checkout-index --all --force '--prefix="
            + home.path() + "/.claude/skills/it-s-forms/'");

    ASSERT_EQ(notices.size(), 3);
    EXPECT_EQ(notices[0][0].toString(), "Copied package path for PDF Tools.");
    EXPECT_EQ(notices[1][0].toString(), "Copied install command for Codex.");
    EXPECT_EQ(notices[2][0].toString(), "Copied install command for Claude / Claude Code.");
}

TEST_F(InstallHandoffGuiTest, GridReflowsColumnsOfAtLeast280)
{
    const struct
    {
        int width;
        int columns;
    } cases[] = { { 200, 1 }, { 571, 1 }, { 572, 2 }, { 863, 2 }, { 864, 3 }, { 2000, 6 } };
    for (const auto &c : cases)
        EXPECT_EQ(InstallTargetGrid::columnsFor(c.width), c.columns) << c.width;
    showView();
    view->targetGrid()->resize(600, view->targetGrid()->height());
    EXPECT_EQ(view->targetGrid()->columnCount(), 2);
    view->targetGrid()->resize(300, view->targetGrid()->height());
    EXPECT_EQ(view->targetGrid()->columnCount(), 1);
    EXPECT_LE(view->targetGrid()->minimumSizeHint().width(), 280);
}

TEST_F(InstallHandoffGuiTest, TheScreenHoldsTheHandoff)
{
    saveSkill("pdf-tools", "PDF Tools");
    auto store = std::make_shared<FakeSkillReviewStore>(dataHome.path() + "/Tandrel/quarantine");
    ExternalSkillReview approved = reviewRecord(
        "https://github.com/octo/forms", Status::approved, 5, dataHome.path() + "/Tandrel/quarantine/C/repo");
    store->setRecords({ approved });
    screen = std::make_unique<InstallTargetsView>(model.get(), store);
    InstallHandoffView *handoff = InstallHandoffView::installInto(screen.get());
    handoff->setOpenActions({ [](const QString &) {}, [](const QUrl &) {} });
    screen->resize(1100, 900);
    screen->show();
    QCoreApplication::processEvents();

    screen->useInInstallHandoff();
    EXPECT_EQ(screen->section(), InstallSkillsSection::installHandoff);
    EXPECT_EQ(handoff->packagePicker()->currentText(), "forms");
    EXPECT_TRUE(handoff->isVisible());

    handoff->packagePicker()->activated(1);
    EXPECT_EQ(screen->selectedPackageID(), "skill:pdf-tools");
    for (InstallTargetCard *target : handoff->cards()) {
        if (target->target().kind == InstallTargetKind::gemini)
            target->copyPathButton()->click();
    }
    EXPECT_EQ(screen->notice(), "Copied package path for PDF Tools.");
    EXPECT_EQ(screen->noticeLabel()->text(), "Copied package path for PDF Tools.");
    screenshot(screen.get(), "install-handoff-package.png");

    // Leaving the screen starts it afresh: no package.
    screen->leave();
    EXPECT_EQ(handoff->selectedPackageID(), std::nullopt);
    EXPECT_FALSE(handoff->cards().first()->copyPathButton()->isEnabled());
}
