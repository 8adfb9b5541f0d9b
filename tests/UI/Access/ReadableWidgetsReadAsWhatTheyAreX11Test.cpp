#include "Model/LibraryModel.h"
#include "Skills/SkillQuarantineStore.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ControlsReadAsWhatTheyAre.h"
#include "Support/FakeGitHubCli.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PublishToGitHubSheet.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SegmentedPicker.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/SkillsHomeView.h"

#include "../Skills/QuarantinedReview.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The review screen's and the sheets' controls are read as what they are,
// through the bus as a screen reader reads them: the review's sections a
// page tab list whose arrows move the selected tab (not "Files check box"),
// a choice of one a group of radio buttons with one Tab stop, and a button
// whose work runs under the keys unavailable and busy until it ends, the
// end heard and the keys never handed to another control on the way.
namespace {

using namespace tandrel::test;

bool isAnnouncement(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *read = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return read ? read->text(QAccessible::Name) : QStringLiteral("nothing");
}

class ReadableWidgetsReadAsWhatTheyAreX11Test : public ActiveShellTest
{
protected:
    // Install Skills with one quarantined review with findings, its detail shown.
    SkillReviewDetailView *reviewOnScreen()
    {
        const ExternalSkillReview review = writeFixtureReview();
        LibraryModel *library = app.browser->library();
        library->reload();
        EXPECT_TRUE(waitUntil([&] { return library->navigate(LibrarySelection::installTargets()); }));
        InstallTargetsView *screen = app.browser->installTargets();
        QListWidget *reviews = screen->reviewList()->list();
        EXPECT_TRUE(waitUntil([&] { return reviews->isVisible() && reviews->count() == 1; }));
        reviews->setCurrentRow(0);
        SkillReviewDetailView *detail = screen->reviewDetail();
        EXPECT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }));
        return detail;
    }

    static bool focusOn(QWidget *control)
    {
        control->setFocus(Qt::TabFocusReason);
        return waitUntil([&] { return control->hasFocus() && control->isActiveWindow() && waitForXServer(); }, 10000);
    }

    // The elements of the tree under the first element of that role and name.
    static QList<AccessibleNode> under(const QList<AccessibleNode> &nodes, const QString &role, const QString &name)
    {
        QList<AccessibleNode> found;
        for (qsizetype index = 0; index < nodes.size(); ++index) {
            if (nodes[index].role != role || nodes[index].name != name)
                continue;
            for (qsizetype inner = index + 1; inner < nodes.size() && nodes[inner].depth > nodes[index].depth; ++inner)
                found << nodes[inner];
            break;
        }
        return found;
    }
};

TEST_F(ReadableWidgetsReadAsWhatTheyAreX11Test, TheReviewsSectionsArePageTabsTheArrowsMove)
{
    SkillReviewDetailView *detail = reviewOnScreen();
    ASSERT_NE(detail, nullptr);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(controlsNotReadAsWhatTheyAre().isEmpty()) << controlsNotReadAsWhatTheyAre().join('\n').toStdString();

    std::optional<QList<AccessibleNode>> nodes = readAccessibleTree(QCoreApplication::applicationPid());
    ASSERT_TRUE(nodes.has_value()) << "not on the accessibility bus";
    QStringList tabs;
    QStringList selected;
    for (const AccessibleNode &node : under(*nodes, QStringLiteral("page tab list"), QStringLiteral("Review section"))) {
        if (node.role != QStringLiteral("page tab"))
            continue;
        tabs << node.name;
        if (node.has(QStringLiteral("selected")))
            selected << node.name;
    }
    EXPECT_EQ(tabs, (QStringList { "Overview", "Findings", "Files" }));
    EXPECT_EQ(selected, QStringList { "Overview" });
    for (const AccessibleNode &node : *nodes) {
        EXPECT_FALSE(node.role == QStringLiteral("check box") && tabs.contains(node.name))
            << "a section read as a check box: " << node.path.toStdString();
    }

    // Right and Left move the selected tab and the keys with it, each tab heard by its title.
    SectionTabs *bar = detail->tabPicker();
    ASSERT_TRUE(focusOn(bar));
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    const struct
    {
        const char *key;
        SkillReviewTab shown;
        const char *heard;
    } steps[] = { { "Right", SkillReviewTab::findings, "Findings" }, { "Right", SkillReviewTab::files, "Files" },
        { "Left", SkillReviewTab::findings, "Findings" } };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.key + std::string(" to ") + step.heard);
        listener.clear();
        ASSERT_TRUE(pressKeys({ QString::fromLatin1(step.key) }));
        EXPECT_TRUE(waitUntil([&] { return detail->state().selectedTab == step.shown; }, 10000));
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const AccessibleEvent &event : listener.events()) {
                    if (event.detail1 == 1 && event.role == QStringLiteral("page tab")
                        && event.name == QString::fromLatin1(step.heard) && event.selected)
                        return true;
                }
                return false;
            },
            10000))
            << listener.describe().toStdString();
        EXPECT_TRUE(bar->hasFocus());
    }
}

TEST_F(ReadableWidgetsReadAsWhatTheyAreX11Test, RescanIsBusyWhileItsScanRunsAndItsEndIsHeard)
{
    SkillReviewDetailView *detail = reviewOnScreen();
    ASSERT_NE(detail, nullptr);
    QPushButton *rescan = detail->header()->rescanButton();
    ASSERT_TRUE(waitUntil([&] { return rescan->isVisible() && rescan->isEnabled(); }));
    ASSERT_TRUE(focusOn(rescan));
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));

    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    qsizetype heardAt = -1;
    QList<AccessibleEvent> events;
    ASSERT_TRUE(waitUntil(
        [&] {
            events = listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (isAnnouncement(events[index]) && events[index].name.startsWith(QStringLiteral("Scan finished")))
                    heardAt = index;
            }
            return heardAt >= 0;
        },
        30000))
        << listener.describe().toStdString();
    // What the bus said of Rescan, in order, up to the end being heard: out
    // of use while the scan ran, back in use before its end is spoken. (Qt
    // tells the bus no change of the busy state; it is read with the rest.)
    QStringList said;
    for (qsizetype index = 0; index < heardAt; ++index) {
        const AccessibleEvent &event = events[index];
        if (event.name != QStringLiteral("Rescan") || event.role != QStringLiteral("push button"))
            continue;
        const QString state = event.type.section(QLatin1Char(':'), 2);
        if (state == QStringLiteral("enabled"))
            said << state + QLatin1Char(' ') + QString::number(event.detail1);
        EXPECT_FALSE(state == QStringLiteral("focused") && event.detail1 == 0) << "Rescan lost the keys";
    }
    EXPECT_EQ(said, (QStringList { "enabled 0", "enabled 1" })) << "said of Rescan: " << said.join(", ").toStdString();
    // The keys never left it; back in use, a second Space scans again.
    EXPECT_EQ(QApplication::focusWidget(), rescan) << accessibleName(QApplication::focusWidget()).toStdString();
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(rescan);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(read->state().disabled);
    EXPECT_FALSE(read->state().busy);
}

// Tab into a list of page tabs lands on its selected tab: the reader is
// told that tab, selected ("Findings page tab"), not the list as a whole
// ("Review section page tab list"), which leaves unsaid which tab is shown.
// Every list of page tabs: the review's sections, Install Skills' sections
// and Settings' own.
TEST_F(ReadableWidgetsReadAsWhatTheyAreX11Test, TabIntoAListOfPageTabsLandsOnItsSelectedTab)
{
    SkillReviewDetailView *detail = reviewOnScreen();
    ASSERT_NE(detail, nullptr);
    InstallTargetsView *screen = app.browser->installTargets();
    const struct
    {
        const char *what;
        std::function<QTabBar *()> shown;
    } lists[] = {
        { "the review's sections",
            [&]() -> QTabBar * {
                // Not the first tab: the one shown is what is told.
                detail->tabPicker()->setCurrentIndex(int(allSkillReviewTabs().indexOf(SkillReviewTab::findings)));
                return detail->tabPicker();
            } },
        { "Install Skills' sections",
            [&]() -> QTabBar * {
                SectionTabs *sections = screen->sectionPicker();
                sections->setCurrentIndex(sections->count() - 1);
                return sections;
            } },
        { "Settings' sections",
            [&]() -> QTabBar * {
                if (!pressKeys({ QStringLiteral("ctrl+comma") })
                    || !waitUntil([&] { return app.shell.settingsWindow() && app.shell.settingsWindow()->isActiveWindow(); }, 10000))
                    return nullptr;
                auto *tabs = app.shell.settingsWindow()->findChild<QTabWidget *>();
                if (!tabs)
                    return nullptr;
                tabs->setCurrentIndex(tabs->count() - 1);
                return tabs->tabBar();
            } },
    };
    for (const auto &list : lists) {
        SCOPED_TRACE(list.what);
        QTabBar *bar = list.shown();
        ASSERT_NE(bar, nullptr);
        ASSERT_GE(bar->count(), 2);
        ASSERT_TRUE(focusOn(bar));
        // Out of the list backwards, then Tab back in.
        ASSERT_TRUE(pressKeys({ QStringLiteral("shift+Tab") }));
        ASSERT_TRUE(waitUntil([&] { return !bar->hasFocus() && QApplication::focusWidget() && waitForXServer(); }, 10000));
        AccessibleEventListener listener;
        ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
        ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return bar->hasFocus() && waitForXServer(); }, 10000));
        ASSERT_TRUE(listener.heardUpToNow(app.window) || listener.heardUpToNow(app.window));
        std::optional<AccessibleEvent> landed;
        for (const AccessibleEvent &event : listener.events()) {
            if (event.detail1 == 1)
                landed = event;
        }
        ASSERT_TRUE(landed.has_value()) << "nothing told of the keys landing\n" << listener.describe().toStdString();
        const QString selected = bar->tabText(bar->currentIndex()).remove(QLatin1Char('&'));
        EXPECT_EQ(landed->role.toStdString(), "page tab") << listener.describe().toStdString();
        EXPECT_EQ(landed->name.toStdString(), selected.toStdString());
        EXPECT_TRUE(landed->selected);
    }
}

// A saved skill's Publish to GitHub over the main window, a fake `gh` on PATH.
class ReadableWidgetsInThePublishSheetX11Test : public ReadableWidgetsReadAsWhatTheyAreX11Test
{
protected:
    PublishToGitHubSheet *publishSheet()
    {
        saveRefundHelperSkill();
        LibraryModel *library = app.browser->library();
        library->reload();
        EXPECT_TRUE(library->navigate(LibrarySelection::skill("refund-helper")));
        SkillEditorView *editor = app.browser->skillsHome()->editor();
        EXPECT_TRUE(waitUntil([&] { return editor->isVisible(); }));
        QMetaObject::invokeMethod(qApp, [editor] { editor->publishAction()->trigger(); }, Qt::QueuedConnection);
        PublishToGitHubSheet *sheet = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (auto *found = qobject_cast<PublishToGitHubSheet *>(top); found && found->isActiveWindow())
                        sheet = found;
                }
                return sheet != nullptr;
            },
            20000));
        return sheet;
    }

    // The repository's name is taken by one that refuses every push: the publish fails.
    void refusePublishing()
    {
        const QString bare = gh.bareRepository(QStringLiteral("refund-helper-skill"));
        FakeGitHubCli::git(gh.remotes(), { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), bare });
        QFile hook(bare + QStringLiteral("/hooks/pre-receive"));
        ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
        hook.write("#!/bin/sh\necho 'protected branch' >&2\nexit 1\n");
        hook.close();
        hook.setPermissions(hook.permissions() | QFileDevice::ExeOwner);
    }

    FakeGitHubCli gh;
};

TEST_F(ReadableWidgetsInThePublishSheetX11Test, VisibilityIsOneRadioGroupWithOneTabStop)
{
    PublishToGitHubSheet *sheet = publishSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(controlsNotReadAsWhatTheyAre().isEmpty()) << controlsNotReadAsWhatTheyAre().join('\n').toStdString();
    std::optional<QList<AccessibleNode>> nodes = readAccessibleTree(QCoreApplication::applicationPid());
    ASSERT_TRUE(nodes.has_value());
    QStringList radios;
    for (const AccessibleNode &node : *nodes) {
        if (node.name == QStringLiteral("Public") || node.name == QStringLiteral("Private"))
            radios << node.role + QLatin1Char(' ') + node.name + (node.has(QStringLiteral("checked")) ? " checked" : "");
    }
    EXPECT_EQ(radios, (QStringList { "radio button Public", "radio button Private checked" }));

    // Tab from the description reaches the checked choice, and the next Tab leaves the group.
    SegmentedPicker *visibility = sheet->visibilityPicker();
    QLineEdit *description = nullptr;
    for (QLineEdit *field : sheet->findChildren<QLineEdit *>()) {
        if (field->accessibleName() == QStringLiteral("Description"))
            description = field;
    }
    ASSERT_NE(description, nullptr);
    ASSERT_TRUE(focusOn(description));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == visibility->segment(1); }, 10000))
        << accessibleName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(pressKeys({ QStringLiteral("Left") }));
    EXPECT_TRUE(waitUntil(
        [&] { return visibility->currentIndex() == 0 && QApplication::focusWidget() == visibility->segment(0); },
        10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
    EXPECT_TRUE(waitUntil([&] { return !visibility->isAncestorOf(QApplication::focusWidget()); }, 10000))
        << "a second Tab stop in the group: " << accessibleName(QApplication::focusWidget()).toStdString();
}

TEST_F(ReadableWidgetsInThePublishSheetX11Test, AFailedPublishIsHeardWithTheKeysKeptOnPublish)
{
    refusePublishing();
    PublishToGitHubSheet *sheet = publishSheet();
    ASSERT_NE(sheet, nullptr);
    QPushButton *publish = sheet->primaryButton();
    ASSERT_TRUE(publish->isEnabled());
    ASSERT_TRUE(focusOn(publish));
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed") }));
    ASSERT_TRUE(listener.catchUp(sheet) || listener.catchUp(sheet));

    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    qsizetype heardAt = -1;
    QList<AccessibleEvent> events;
    ASSERT_TRUE(waitUntil(
        [&] {
            events = listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (isAnnouncement(events[index]) && events[index].name.contains(QStringLiteral("Name already exists")))
                    heardAt = index;
            }
            return heardAt >= 0;
        },
        60000))
        << listener.describe().toStdString();
    QStringList focused;
    bool outOfUse = false;
    for (qsizetype index = 0; index < heardAt; ++index) {
        const AccessibleEvent &event = events[index];
        if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1)
            focused << event.role + QLatin1Char(' ') + event.name;
        outOfUse = outOfUse
            || (event.type == QStringLiteral("object:state-changed:enabled") && event.detail1 == 0
                && event.role == QStringLiteral("push button") && event.name.startsWith(QStringLiteral("Publish")));
    }
    EXPECT_TRUE(focused.isEmpty()) << "the keys went to " << focused.join(", ").toStdString();
    EXPECT_TRUE(outOfUse) << "Publish never said it was unavailable while the publish ran";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), publish) << accessibleName(QApplication::focusWidget()).toStdString();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(publish)->state().disabled) << "Publish can be pressed again";
}

} // namespace
