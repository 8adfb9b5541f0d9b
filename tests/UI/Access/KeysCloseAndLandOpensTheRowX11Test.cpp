#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "../Skills/QuarantinedReview.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>

// A row whose use is plain opens on Return, on the keypad's Enter and on a
// double click, as a person expects: a finding opens its file as the
// detail's Open in Files does, and says so; a review row takes the keys into
// the review; a prompt row opens the prompt. The keys then rest on a named
// control of the same window.
namespace {

using namespace tandrel::test;

bool isNotice(const AccessibleEvent &event, const QString &words)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification") && event.name.contains(words);
}

class KeysCloseAndLandOpensTheRowX11Test : public ActiveShellTest
{
protected:
    static bool settle() { return waitForXServer() && deliverPostedEvents(); }

    LibraryModel *model() { return app.browser->library(); }

    // The review screen with the fixture's review shown on `tab`.
    SkillReviewDetailView *reviewOn(SkillReviewTab tab)
    {
        if (!waitUntil([&] { return model()->navigate(LibrarySelection::installTargets()); }))
            return nullptr;
        InstallTargetsView *screen = app.browser->installTargets();
        QListWidget *reviews = screen->reviewList()->list();
        if (!waitUntil([&] { return reviews->isVisible() && reviews->count() == 1; }))
            return nullptr;
        reviews->setCurrentRow(0);
        SkillReviewDetailView *detail = screen->reviewDetail();
        if (!waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }))
            return nullptr;
        detail->tabPicker()->setCurrentIndex(int(allSkillReviewTabs().indexOf(tab)));
        return waitUntil([&] { return detail->state().selectedTab == tab && settle(); }) ? detail : nullptr;
    }

    // Return, Enter or a double click on `row` of `view`, the keys on it first.
    static bool gesture(QAbstractItemView *view, const QModelIndex &row, const QString &how)
    {
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(row);
        if (!waitUntil([&] { return view->hasFocus() && view->currentIndex() == row && settle(); }, 10000))
            return false;
        if (how != QStringLiteral("double click"))
            return pressKeys({ how });
        view->scrollTo(row);
        if (!settle())
            return false;
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(row).center());
        return QProcess::execute(QStringLiteral("xdotool"),
                   { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                       QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                       QStringLiteral("1") })
            == 0;
    }

    // Empty when the keys rest on a named control of the main window.
    QString landing()
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != app.window || !app.window->isActiveWindow())
            return QStringLiteral("the keys left the window");
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            return QStringLiteral("the keys rest on an unnamed ")
                + QString::fromLatin1(focus->metaObject()->className());
        return {};
    }
};

TEST_F(KeysCloseAndLandOpensTheRowX11Test, ReturnEnterAndADoubleClickOpenTheRow)
{
    writeFixtureReview();
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt);
    const QString releaseNotes = PromptStore::create(
        QStringLiteral("Release notes"), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt)
                                     .metadata.slug;
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->prompts().size() == 2; }));
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));

    struct Case
    {
        const char *list;
        QString how;
        // Goes to the list; its view and the row to open, or no view.
        std::function<std::pair<QAbstractItemView *, QModelIndex>()> reach;
        // Empty once the row is open; else what is missing (asked until it holds).
        std::function<QString()> opened;
    };
    SkillReviewDetailView *detail = nullptr;
    const auto findingRow = [&]() -> std::pair<QAbstractItemView *, QModelIndex> {
        detail = reviewOn(SkillReviewTab::findings);
        if (!detail)
            return {};
        QListWidget *findings = detail->findingsTab()->list();
        if (!waitUntil([&] { return findings->isVisible() && findings->count() == 2; }))
            return {};
        return { findings, findings->model()->index(0, 0) };
    };
    // The first finding is the download in scripts/collect.sh, line 3.
    const auto findingOpened = [&]() -> QString {
        if (detail->state().selectedTab != SkillReviewTab::files)
            return QStringLiteral("the Files tab is not shown");
        if (detail->state().selectedRelativePath != QStringLiteral("scripts/collect.sh"))
            return QStringLiteral("the finding's file is not open");
        for (const AccessibleEvent &event : listener.events()) {
            if (isNotice(event, QStringLiteral("Opened scripts/collect.sh")))
                return {};
        }
        return QStringLiteral("\"Opened scripts/collect.sh…\" was never heard");
    };
    const auto reviewRow = [&]() -> std::pair<QAbstractItemView *, QModelIndex> {
        detail = reviewOn(SkillReviewTab::overview);
        if (!detail)
            return {};
        QListWidget *reviews = app.browser->installTargets()->reviewList()->list();
        return { reviews, reviews->model()->index(0, 0) };
    };
    const auto reviewEntered = [&]() -> QString {
        return detail->isAncestorOf(QApplication::focusWidget())
            ? QString()
            : QStringLiteral("the keys are not in the review");
    };
    const auto promptRow = [&]() -> std::pair<QAbstractItemView *, QModelIndex> {
        if (!waitUntil([&] { return model()->navigate(LibrarySelection::promptsLibrary()); }))
            return {};
        QListWidget *list = app.browser->promptsHome()->list()->list();
        if (!waitUntil([&] { return list->isVisible() && list->count() > 0; }))
            return {};
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->text() == QStringLiteral("Release notes"))
                return { list, list->model()->index(row, 0) };
        }
        return {};
    };
    const auto promptOpened = [&]() -> QString {
        const std::optional<LibrarySelection> &selection = model()->selection();
        return selection && selection->kind() == LibrarySelection::Case::prompt
                && selection->id() == releaseNotes
            ? QString()
            : QStringLiteral("the prompt is not open");
    };
    const QList<Case> cases {
        { "a finding", QStringLiteral("Return"), findingRow, findingOpened },
        { "a finding", QStringLiteral("KP_Enter"), findingRow, findingOpened },
        { "a finding", QStringLiteral("double click"), findingRow, findingOpened },
        { "a review", QStringLiteral("Return"), reviewRow, reviewEntered },
        { "a review", QStringLiteral("KP_Enter"), reviewRow, reviewEntered },
        { "a prompt", QStringLiteral("Return"), promptRow, promptOpened },
    };
    for (const Case &each : cases) {
        const QString what = QStringLiteral("%1 on %2").arg(each.how, QString::fromLatin1(each.list));
        SCOPED_TRACE(what.toStdString());
        // Away from the row's screen first, so each case opens from the start.
        ASSERT_TRUE(
            waitUntil([&] { return model()->navigate(LibrarySelection::skillsLibrary()) && settle(); }));
        const auto [view, row] = each.reach();
        ASSERT_TRUE(view && row.isValid()) << "the row was never reached";
        ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
        ASSERT_TRUE(gesture(view, row, each.how));
        QString missing;
        const bool open = waitUntil([&] { return (missing = each.opened()).isEmpty(); }, 15000);
        EXPECT_TRUE(open) << missing.toStdString();
        EXPECT_EQ(landing(), QString());
    }
}

} // namespace
