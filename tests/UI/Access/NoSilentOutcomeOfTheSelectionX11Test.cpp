#include "Model/LibraryModel.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/StatusLine.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/StorageRecordingList.h"
#include "UI/Storage/StorageRecordingRow.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <ostream>

// What the Storage screen's selection does to its buttons is heard where the
// person is: a button that goes out of use cannot take the keys, so why it
// did is spoken with the selection; and the selection button renamed under
// the keys (Select Finished, Deselect All) is heard by its new name, not cut
// short by the notice that follows it.
namespace {

using namespace tandrel::test;

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

bool isNotice(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

bool allAnnouncersIdle()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (const Announcer *announcer : top->findChildren<Announcer *>()) {
            if (announcer->isPending())
                return false;
        }
    }
    return true;
}

// Three recordings stored here, two offloaded (a receipt beside them).
class NoSilentOutcomeOfTheSelectionX11Test : public ActiveShellTest
{
protected:
    void SetUp() override
    {
        ActiveShellTest::SetUp();
        for (int index = 0; index < 5; ++index) {
            const Session session = makeRecording(QStringLiteral("20261215-0915%1-7a8b9c%2")
                                                      .arg(index, 2, 10, QLatin1Char('0'))
                                                      .arg(index, 2, 10, QLatin1Char('0')),
                QStringLiteral("Recording %1").arg(index + 1), 20'000);
            if (index >= 3) {
                QFile receipt(session.folder + QLatin1Char('/') + RecordingArchiveNames::receiptFile);
                ASSERT_TRUE(receipt.open(QIODevice::WriteOnly));
                receipt.write("{}");
                offloaded << session.id;
            } else {
                storedHere << session.id;
            }
        }
        app.browser->library()->reload();
        QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
        app.shell.openSettings();
        settings = app.shell.settingsWindow();
        ASSERT_NE(settings, nullptr);
        pane = settings->findChild<StorageSettingsView *>();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(waitUntil(
            [&] {
                return pane->isVisible() && settings->isActiveWindow() && !pane->scanning()
                    && pane->recordings().size() == 5;
            },
            30000));
    }

    QCheckBox *checkBoxOf(const QString &id) const
    {
        for (int index = 0; index < pane->list()->count(); ++index) {
            if (pane->list()->rowAt(index)->session().id == id)
                return pane->list()->rowAt(index)->checkBox();
        }
        return nullptr;
    }

    QStringList storedHere;
    QStringList offloaded;
    TandrelSettingsView *settings = nullptr;
    StorageSettingsView *pane = nullptr;
};

// Every selection of the five: where neither Offload nor Restore can be
// pressed for what is selected, the reason shows under them, each of them
// describes it to a reader, and it is spoken with the selection's summary.
TEST_F(NoSilentOutcomeOfTheSelectionX11Test, EverySelectionThatPutsOffloadAndRestoreOutOfUseSaysWhy)
{
    const QStringList all = storedHere + offloaded;
    int mixed = 0;
    for (int mask = 1; mask < (1 << all.size()); ++mask) {
        for (int index = 0; index < all.size(); ++index)
            pane->setSelected(all[index], (mask & (1 << index)) != 0);
        SCOPED_TRACE("selection " + std::to_string(mask));
        ASSERT_EQ(pane->selected().size(), qsizetype(__builtin_popcount(unsigned(mask))));
        const bool bothOff = !pane->offloadButton()->isEnabled() && !pane->restoreButton()->isEnabled();
        const QString note = pane->actionsNote()->message();
        if (!bothOff) {
            EXPECT_TRUE(pane->actionsNote()->isHidden())
                << "a reason shown with a button in use: " << note.toStdString();
            EXPECT_TRUE(pane->offloadButton()->accessibleDescription().isEmpty());
            continue;
        }
        ++mixed;
        EXPECT_FALSE(pane->actionsNote()->isHidden());
        EXPECT_TRUE(note.contains(QStringLiteral("Offload")) && note.contains(QStringLiteral("Restore")))
            << note.toStdString();
        for (QPushButton *button : { pane->offloadButton(), pane->restoreButton() })
            EXPECT_EQ(button->accessibleDescription().toStdString(), note.toStdString())
                << accessibleName(button).toStdString();
        EXPECT_EQ(pane->selectionSummary()->announcer()->lastMessage().toStdString(), note.toStdString())
            << "spoken with the selection: "
            << pane->selectionSummary()->announcer()->lastMessage().toStdString();
    }
    // Some stored here and some offloaded: (2^3 - 1) * (2^2 - 1) selections.
    EXPECT_EQ(mixed, 21);
}

// As a reader hears it: the box that makes the selection mixed is ticked by
// keys, and the notice that follows says why the two buttons went out of use.
TEST_F(NoSilentOutcomeOfTheSelectionX11Test, ATickThatMixesTheSelectionIsHeardWithTheReason)
{
    pane->setSelected(storedHere.first(), true);
    QCheckBox *box = checkBoxOf(offloaded.first());
    ASSERT_NE(box, nullptr);
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return box->hasFocus() && allAnnouncersIdle(); }, 10000));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return pane->selected().size() == 2 && allAnnouncersIdle(); }, 10000));
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));
    QString heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (isNotice(event))
            heard = event.name;
    }
    EXPECT_TRUE(heard.startsWith(QStringLiteral("2 selected"))
        && heard.contains(pane->actionsNote()->message()) && !pane->actionsNote()->message().isEmpty())
        << "heard \"" << heard.toStdString() << "\", shown \"" << pane->actionsNote()->message().toStdString()
        << "\"";
    EXPECT_TRUE(box->hasFocus()) << "the keys left the box";
}

// The person came to the selection button by Tab from Export Selected…;
// pressing it twice puts Export out of use and back: the keys stay on the
// button pressed, whose new name is heard, and never go back to Export.
TEST_F(NoSilentOutcomeOfTheSelectionX11Test, TheKeysStayOnTheSelectionButtonPressedTwice)
{
    for (const QString &id : storedHere + offloaded)
        pane->setSelected(id, true);
    QWidget *exportButton = pane->exportButton();
    QPushButton *button = pane->selectionButton();
    ASSERT_TRUE(waitUntil([&] { return exportButton->isEnabled(); }, 10000));
    exportButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return exportButton->hasFocus(); }, 10000));
    // Tab on, to the selection button (Offload and Restore are out of use).
    for (int step = 0; step < 6 && !button->hasFocus(); ++step) {
        QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 10000));
    }
    ASSERT_TRUE(button->hasFocus()) << accessibleName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return allAnnouncersIdle(); }, 10000));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"), QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    for (const char *after : { "Select Finished", "Deselect All" }) {
        SCOPED_TRACE(after);
        ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
        ASSERT_TRUE(waitUntil(
            [&] { return button->text() == QString::fromUtf8(after) && allAnnouncersIdle(); }, 10000));
    }
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));
    EXPECT_TRUE(button->hasFocus()) << "the keys went to "
                                    << accessibleName(QApplication::focusWidget()).toStdString();
    QString lastNotice;
    QStringList focused;
    for (const AccessibleEvent &event : listener.events()) {
        if (isNotice(event))
            lastNotice = event.name;
        if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1)
            focused << event.name;
    }
    EXPECT_TRUE(focused.isEmpty()) << "heard the keys on: " << focused.join(", ").toStdString();
    EXPECT_TRUE(lastNotice.startsWith(QStringLiteral("Deselect All"))) << lastNotice.toStdString();
}

struct Rename
{
    const char *tag;
    // Ticked before the press: the button reads Deselect All.
    bool selectedBefore;
    const char *after;
};

void PrintTo(const Rename &row, std::ostream *out)
{
    *out << row.tag;
}

class NoSilentOutcomeOfTheRenameX11Test : public NoSilentOutcomeOfTheSelectionX11Test,
                                          public ::testing::WithParamInterface<Rename>
{
};

// A reader speaks the focused control's new name as the name changes, and
// the newest notification cuts that short: the rename is heard when no notice
// follows it, or when the last one says the new name.
TEST_P(NoSilentOutcomeOfTheRenameX11Test, TheSelectionButtonsNewNameIsHeard)
{
    const Rename &row = GetParam();
    if (row.selectedBefore)
        pane->setSelected(storedHere.first(), true);
    QPushButton *button = pane->selectionButton();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return button->hasFocus() && allAnnouncersIdle(); }, 10000));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"),
            QStringLiteral("object:property-change:accessible-name"),
            QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    const QString after = QString::fromUtf8(row.after);
    ASSERT_TRUE(waitUntil([&] { return button->text() == after && allAnnouncersIdle(); }, 10000));
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));
    const QList<AccessibleEvent> events = listener.events();
    qsizetype renamed = -1;
    for (qsizetype index = 0; index < events.size(); ++index) {
        const AccessibleEvent &event = events[index];
        if (event.type.startsWith(QStringLiteral("object:property-change:accessible-name"))
            && event.role == QStringLiteral("push button") && (event.data == after || event.name == after))
            renamed = index;
    }
    ASSERT_GE(renamed, 0) << "the rename was never told\n" << listener.describe().toStdString();
    QString cutBy;
    for (qsizetype index = renamed + 1; index < events.size(); ++index) {
        if (isNotice(events[index])
            || (events[index].type == QStringLiteral("object:state-changed:focused")
                && events[index].detail1 == 1))
            cutBy = events[index].name;
    }
    EXPECT_TRUE(cutBy.isEmpty() || cutBy.contains(after))
        << "\"" << row.after << "\" is cut short by \"" << cutBy.toStdString() << "\"";
    EXPECT_TRUE(button->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Storage, NoSilentOutcomeOfTheRenameX11Test,
    ::testing::Values(Rename { "DeselectAllBecomesSelectFinished", true, "Select Finished" },
        Rename { "SelectFinishedBecomesDeselectAll", false, "Deselect All" }),
    [](const ::testing::TestParamInfo<Rename> &info) { return std::string(info.param.tag); });

// Delete Selected… answered by keys: the question starts on Cancel, so the
// person Tabs to Delete Recordings and presses Space. Delete Selected… goes
// out of use with nothing left selected: the keys land beside it, on the
// selection button in its row, not at the top of the window; what was deleted
// and the selection left are heard as one notice.
TEST_F(NoSilentOutcomeOfTheSelectionX11Test, DeletedSelectionIsHeardOnceWithTheKeysBesideIt)
{
    pane->setSelected(storedHere.first(), true);
    QPushButton *remove = pane->deleteButton();
    ASSERT_TRUE(waitUntil([&] { return remove->isEnabled(); }, 10000));
    remove->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return remove->hasFocus() && allAnnouncersIdle(); }, 10000));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    QPointer<QMessageBox> question;
    ASSERT_TRUE(waitUntil(
        [&] {
            question = pane->deleteConfirmation();
            return question && question->isActiveWindow();
        },
        10000));
    QAbstractButton *destroy = nullptr;
    for (QAbstractButton *button : question->buttons()) {
        if (question->buttonRole(button) == QMessageBox::DestructiveRole)
            destroy = button;
    }
    ASSERT_NE(destroy, nullptr);
    ASSERT_NE(question->focusWidget(), destroy) << "the question starts on Delete Recordings";
    for (int tab = 0; tab < 4 && !destroy->hasFocus(); ++tab) {
        QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 10000));
    }
    ASSERT_TRUE(destroy->hasFocus());
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return !question && pane->recordings().size() == 4; }, 20000));

    EXPECT_TRUE(waitUntil([&] { return pane->selectionButton()->hasFocus(); }, 10000))
        << "the keys are on " << accessibleName(QApplication::focusWidget()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return allAnnouncersIdle(); }, 20000));
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (isNotice(event))
            heard << event.name;
    }
    // Said once, with the selection left in the same notice.
    QStringList deleted;
    for (const QString &notice : std::as_const(heard)) {
        if (notice.contains(QStringLiteral("Deleted")))
            deleted << notice;
    }
    EXPECT_EQ(deleted.size(), 1) << "heard: " << heard.join(QStringLiteral(" | ")).toStdString();
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_TRUE(heard.last().contains(QStringLiteral("Deleted 1 recording."))
        && heard.last().contains(QStringLiteral("0 selected")))
        << "heard: " << heard.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(pane->selectionButton()->hasFocus()) << "still beside Delete Selected…";
}

} // namespace
