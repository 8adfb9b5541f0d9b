#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/FilterCount.h"
#include "UI/Access/StatusLine.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "../Skills/QuarantinedReview.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

// Typing in a filter is heard: once the typing pauses, what the list now
// shows ("1 of 2 prompts", "No skills match") is spoken with the keys left in
// the field, and a count no longer true by its turn is never spoken. The walk
// finds the filter fields itself (every field on each screen that names
// itself a filter or a search), so one added later is held to it too.
namespace {

using namespace tandrel::test;

const QRegularExpression countWords(QStringLiteral(R"(^(No \S+ match|All \d+ \S+|\d+ of \d+ \S+|1 \S+)$)"));

bool isNotification(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

bool namesAFilter(const QLineEdit *field)
{
    for (const QString &words : { field->accessibleName(), field->placeholderText() }) {
        if (words.contains(QStringLiteral("filter"), Qt::CaseInsensitive)
            || words.contains(QStringLiteral("search"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

class NoSilentOutcomeOfAFilterX11Test : public ActiveShellTest
{
protected:
    static bool settle() { return waitForXServer() && deliverPostedEvents(); }

    LibraryModel *model() { return app.browser->library(); }

    // What was heard as notifications since the last catch-up.
    QStringList heard()
    {
        QStringList names;
        for (const AccessibleEvent &event : listener.events()) {
            if (isNotification(event))
                names << event.name;
        }
        return names;
    }

    // Focus events since the last catch-up that took the keys off `field`.
    QStringList focusMoves(QLineEdit *field)
    {
        const QString name = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
        QStringList moves;
        for (const AccessibleEvent &event : listener.events()) {
            if (event.type.startsWith(QStringLiteral("object:state-changed:focused")) && event.detail1 == 1
                && event.name != name)
                moves << event.role + QLatin1Char(':') + event.name;
        }
        return moves;
    }

    // One filter field: typing heard as a count, the keys kept, no stale count. Empty when it holds.
    QStringList walk(QLineEdit *field, const QString &where)
    {
        QStringList faults;
        const auto fault = [&](const QString &what) { faults << where + QStringLiteral(": ") + what; };
        field->setFocus(Qt::TabFocusReason);
        if (!waitUntil([&] { return field->hasFocus() && field->text().isEmpty() && settle(); }, 10000)) {
            fault(QStringLiteral("never took the keys empty"));
            return faults;
        }
        const FilterCount *count = field->findChild<FilterCount *>();
        if (!count) {
            fault(QStringLiteral("has no count"));
            return faults;
        }
        StatusLine *line = count->line();

        // Nothing matches: the count heard, once, with the keys still in the field.
        if (!listener.catchUp(app.window) && !listener.catchUp(app.window))
            return faults << where + QStringLiteral(": the listener fell behind");
        if (!typeText(QStringLiteral("qzxj")))
            return faults << where + QStringLiteral(": xdotool failed");
        QString spoken;
        const bool told = waitUntil(
            [&] {
                for (const QString &name : heard()) {
                    if (countWords.match(name).hasMatch())
                        spoken = name;
                }
                return !spoken.isEmpty();
            },
            15000);
        if (!told)
            fault(QStringLiteral("typing \"qzxj\" was never counted; heard: ")
                + heard().join(QStringLiteral(" | ")));
        else if (!spoken.startsWith(QStringLiteral("No ")))
            fault(QStringLiteral("\"qzxj\" was heard as \"%1\"").arg(spoken));
        else if (line->message() != spoken)
            fault(QStringLiteral("heard \"%1\", shown \"%2\"").arg(spoken, line->message()));
        if (!field->hasFocus() || !focusMoves(field).isEmpty())
            fault(QStringLiteral("the keys left the field: ") + focusMoves(field).join(QStringLiteral(", ")));

        // Back to everything, the keys clearing the query while the last
        // count still waits to be spoken: only the new count is heard.
        if (!listener.catchUp(app.window) && !listener.catchUp(app.window))
            return faults << where + QStringLiteral(": the listener fell behind");
        const QString none = line->message();
        QTest::keyClick(field, Qt::Key_J);
        if (!waitUntil([&] { return line->announcer()->waits(none); }, 10000)) {
            fault(QStringLiteral("a count typed again was never asked for"));
            return faults;
        }
        // At once, in the same turn: the count that waits is out of date before its turn.
        for (int key = 0; key < 5; ++key)
            QTest::keyClick(field, Qt::Key_Backspace);
        QString all;
        const bool toldAll = waitUntil(
            [&] {
                for (const QString &name : heard()) {
                    if (countWords.match(name).hasMatch() && !name.startsWith(QStringLiteral("No ")))
                        all = name;
                }
                return !all.isEmpty();
            },
            15000);
        if (!toldAll)
            fault(QStringLiteral("the cleared filter was never counted; heard: ")
                + heard().join(QStringLiteral(" | ")));
        if (!listener.heardUpToNow(app.window) && !listener.heardUpToNow(app.window))
            return faults << where + QStringLiteral(": the listener fell behind");
        if (heard().contains(none))
            fault(QStringLiteral("\"%1\" was spoken after the query it counted was gone").arg(none));
        if (!field->hasFocus() || !focusMoves(field).isEmpty())
            fault(QStringLiteral("the keys left the field: ") + focusMoves(field).join(QStringLiteral(", ")));
        return faults;
    }

    // Every filter field on screen not walked yet.
    QStringList walkEveryField(const QString &place)
    {
        QStringList faults;
        for (QLineEdit *field : app.window->findChildren<QLineEdit *>()) {
            if (!field->isVisible() || !field->isEnabled() || field->isReadOnly() || !namesAFilter(field)
                || walked.contains(field))
                continue;
            walked.insert(field);
            walkedNames << place + QStringLiteral(" › ") + field->accessibleName();
            faults << walk(field, walkedNames.last());
        }
        return faults;
    }

    AccessibleEventListener listener;
    QSet<QLineEdit *> walked;
    QStringList walkedNames;
};

TEST_F(NoSilentOutcomeOfAFilterX11Test, EveryFilterSaysWhatItLeavesOnceTypingPauses)
{
    saveRefundHelperSkill();
    for (const char *name : { "Code review", "Release notes" })
        PromptStore::create(
            QString::fromLatin1(name), QStringLiteral("# Prompt\n"), std::nullopt, std::nullopt);
    writeFixtureReview();
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->prompts().size() == 2 && !model()->skills().isEmpty(); }));
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"), QStringLiteral("object:state-changed:focused") }));

    QStringList faults;
    const std::pair<const char *, LibrarySelection> places[] = {
        { "Skills Library", LibrarySelection::skillsLibrary() },
        { "Prompts Library", LibrarySelection::promptsLibrary() },
        { "Install Skills", LibrarySelection::installTargets() },
    };
    for (const auto &[place, selection] : places) {
        SCOPED_TRACE(place);
        ASSERT_TRUE(waitUntil([&] { return model()->navigate(selection) && settle(); }));
        faults << walkEveryField(QString::fromLatin1(place));
    }
    // The review's findings, on their own tab.
    InstallTargetsView *screen = app.browser->installTargets();
    QListWidget *reviews = screen->reviewList()->list();
    ASSERT_TRUE(waitUntil([&] { return reviews->isVisible() && reviews->count() == 1; }));
    reviews->setCurrentRow(0);
    SkillReviewDetailView *detail = screen->reviewDetail();
    ASSERT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }));
    for (int tab = 0; tab < detail->tabPicker()->count(); ++tab) {
        detail->tabPicker()->setCurrentIndex(tab);
        ASSERT_TRUE(settle());
        faults << walkEveryField(QStringLiteral("Install Skills › ") + detail->tabPicker()->tabText(tab));
    }

    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    const QString names = walkedNames.join('\n');
    for (const char *expected : { "Filter skills", "Filter prompts", "Filter findings" })
        EXPECT_TRUE(names.contains(QString::fromLatin1(expected))) << names.toStdString();
}

} // namespace
