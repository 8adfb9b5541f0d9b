#include "Model/LibraryModel.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/OwnCondition.h"
#include "Support/TypedKeys.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/StatusLine.h"
#include "UI/Access/TransferDrive.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

// A screen reader keeps a queue of the events it has still to read; past 50
// it prunes every name, description and showing change that is not the
// focused control's, past 100 it drops them as they come (Orca 43's flood and
// deluge guards). A long piece of work that refills a screen, toggles every
// control and bounces the keys between windows fills that queue, and the
// outcome's notice, a notification that shows, is among what it drops. So the
// offload from Settings › Storage, asked, its folder typed and answered with
// Return, must reach its notice with fewer events than the guard allows, and
// the notice must come after the keys have landed: a focus event after it
// makes the reader speak the control instead. The burst is counted from the
// chooser's going away: while it is open it echoes every change in the
// folders it has read (a busy /tmp, say), which the person hears as they
// type and which is not the offload's.
namespace {

using namespace tandrel::test;

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

bool isAnnouncement(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

bool isFocus(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1;
}

// Whether Orca 43 puts this event on its queue: the types its default script
// listens to, less those its event manager sets aside by role before queueing.
bool readerQueues(const AccessibleEvent &event)
{
    static const QStringList listened { "focus:", "object:property-change:accessible-name",
        "object:property-change:accessible-description", "object:property-change:accessible-value",
        "object:text-caret-moved", "object:text-changed:delete", "object:text-changed:insert",
        "object:active-descendant-changed", "object:children-changed:add", "object:children-changed:remove",
        "object:state-changed:active", "object:state-changed:busy", "object:state-changed:focused",
        "object:state-changed:showing", "object:state-changed:checked", "object:state-changed:pressed",
        "object:state-changed:indeterminate", "object:state-changed:expanded",
        "object:state-changed:selected", "object:state-changed:sensitive", "object:text-attributes-changed",
        "object:text-selection-changed", "object:selection-changed", "object:value-changed",
        "object:column-reordered", "object:row-reordered", "window:activate", "window:deactivate",
        "window:create", "window:destroy" };
    const auto is = [&](const char *type) { return event.type.startsWith(QLatin1String(type)); };
    if (std::none_of(
            listened.cbegin(), listened.cend(), [&](const QString &type) { return is(type.toLatin1()); }))
        return false;
    const QString &role = event.role;
    const auto roleIn = [&](std::initializer_list<const char *> roles) {
        return std::any_of(
            roles.begin(), roles.end(), [&](const char *r) { return role == QLatin1String(r); });
    };
    if (is("window:"))
        return true;
    if (is("object:property-change:accessible-name"))
        return !roleIn({ "canvas", "icon", "label", "list item", "list", "section", "table row", "table cell",
            "menu", "menu item" });
    if (is("object:state-changed:sensitive"))
        return !roleIn({ "menu item", "menu", "filler", "panel", "check menu item", "radio menu item" });
    if (is("object:state-changed:selected") && event.detail1 == 0)
        return role != QLatin1String("push button");
    if (is("object:state-changed:showing")) {
        if (!roleIn({ "alert", "animation", "info bar", "menu", "notification", "dialog", "panel",
                "status bar", "tool tip" }))
            return false;
        return role != QLatin1String("panel") || (event.detail1 && !event.name.isEmpty());
    }
    if (is("object:children-changed") || is("object:active-descendant-changed"))
        return !roleIn({ "menu", "layered pane", "menu item" });
    return true;
}

// Orca starts pruning at this many queued events.
constexpr qsizetype readerFloodGuard = 50;
// More rows than the guard allows events for, were each to change once.
constexpr int recordingCount = 30;

struct Offload
{
    const char *tag;
    bool readOnlyDrive;
    const char *heard;
    // A review brief's screen in view in the main window behind Settings, the keys in it.
    bool screenBehind = false;
};

void PrintTo(const Offload &row, std::ostream *out)
{
    *out << row.tag;
}

class NoSilentOutcomeUnderAReaderX11Test : public ActiveShellTest,
                                           public ::testing::WithParamInterface<Offload>
{
protected:
    void TearDown() override { answerer.stop(); }

    QTimer answerer;
    QList<QPointer<QWidget>> answered;
    TransferDrive drive;
};

TEST_P(NoSilentOutcomeUnderAReaderX11Test, TheOffloadsEndIsHeardAfterTheKeysLandWithoutAFlood)
{
    const Offload &row = GetParam();
    if (!drive.mount())
        TANDREL_CONDITION_NOT_MADE(TransferDrive::refused);
    if (row.readOnlyDrive) {
        ASSERT_TRUE(drive.makeReadOnly());
    }
    // A library of many recordings: a screen that makes its rows anew, or
    // disables and enables each of them, floods the reader.
    QString offloaded, offloadedFolder;
    for (int index = 0; index < recordingCount; ++index) {
        const Session session = makeRecording(QStringLiteral("20261214-0915%1-5e6f7a%2")
                                                  .arg(index, 2, 10, QLatin1Char('0'))
                                                  .arg(index, 2, 10, QLatin1Char('0')),
            QStringLiteral("Recording %1").arg(index + 1), 20'000);
        if (index == 3) {
            offloaded = session.id;
            offloadedFolder = session.folder;
        }
    }
    QPointer<QWidget> keysBehind;
    if (row.screenBehind) {
        const Session brief
            = writeFinishedRecording(QStringLiteral("20261214-093000-1a2b3c4d"), SessionKind::feedback,
                QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
        app.browser->library()->reload();
        LibraryModel *model = app.browser->library();
        ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(brief.id)); }));
        QWidget *screen = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            screen = app.browser->detail()->currentScreen();
            return screen && screen->isVisible() && screen->isActiveWindow();
        }));
        QWidget *first = nullptr;
        for (QWidget *control : screen->findChildren<QWidget *>()) {
            if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
                first = control;
                break;
            }
        }
        ASSERT_NE(first, nullptr);
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return first->hasFocus(); }, 10000));
        keysBehind = first;
    }
    app.browser->library()->reload();
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    TandrelSettingsView *settings = app.shell.settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto *pane = settings->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return pane->isVisible() && settings->isActiveWindow() && !pane->scanning()
                && pane->recordings().size() == recordingCount + (row.screenBehind ? 1 : 0);
        },
        30000));
    pane->setSelected(offloaded, true);
    QPushButton *offload = pane->offloadButton();
    ASSERT_TRUE(waitUntil([&] { return offload->isEnabled(); }, 10000));
    offload->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return offload->hasFocus(); }, 10000));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:"), QStringLiteral("window:"), QStringLiteral("focus:") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));

    // Return on the question; in the chooser the folder's path typed, then,
    // once everything up to then has reached the reader, Return.
    bool returned = false;
    QString chooserTitle;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || !modal->isActiveWindow() || answered.contains(modal))
            return;
        answered.append(modal);
        QTimer::singleShot(0, modal, [&, modal] {
            if (QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(modal)) {
                pressKeys({ QStringLiteral("Return") });
                EXPECT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }, 5000));
                return;
            }
            QPointer<QFileDialog> files = modal->findChild<QFileDialog *>();
            auto *name = files ? files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name)
                return;
            name->setFocus(Qt::TabFocusReason);
            EXPECT_TRUE(waitUntil([&] { return name->hasFocus(); }, 5000));
            pressKeys({ QStringLiteral("ctrl+a") });
            const QString typed = drive.path() + QLatin1Char('/');
            typeText(typed);
            EXPECT_TRUE(waitUntil([&] { return name->text() == typed; }, 10000));
            listener.catchUp(modal) || listener.catchUp(modal);
            chooserTitle = modal->windowTitle();
            returned = pressKeys({ QStringLiteral("Return") });
            EXPECT_TRUE(waitUntil([&] { return !files || !files->isVisible(); }, 10000));
        });
    });
    answerer.start(100);
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));

    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    qsizetype notice = -1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<AccessibleEvent> events = listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (isAnnouncement(events[index])
                    && events[index].name.startsWith(QString::fromUtf8(row.heard))) {
                    notice = index;
                    return true;
                }
            }
            return false;
        },
        60000))
        << "returned: " << returned << ", status: " << transfer.status().toStdString() << "\n"
        << listener.describe().toStdString();
    ASSERT_TRUE(returned);
    ASSERT_TRUE(waitUntil([&] { return !transfer.isBusy(); }, 30000));
    EXPECT_EQ(RecordingArchiveNames::hasReceipt(offloadedFolder), !row.readOnlyDrive);
    // Every event the work sent by now has arrived.
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));

    const QList<AccessibleEvent> events = listener.events();
    // Where the offload starts: the chooser hidden. (Its window lets go of
    // the activation earlier too, to its own completion list.)
    qsizetype chooserGone = -1;
    for (qsizetype index = 0; index < notice && chooserGone < 0; ++index) {
        const AccessibleEvent &event = events[index];
        if (event.name == chooserTitle && event.type == QStringLiteral("object:state-changed:showing")
            && event.detail1 == 0)
            chooserGone = index;
    }
    ASSERT_GE(chooserGone, 0) << "the chooser \"" << chooserTitle.toStdString()
                              << "\" never went away before the notice\n"
                              << listener.describe().toStdString();
    qsizetype queued = 0;
    QStringList burst;
    for (qsizetype index = chooserGone; index < notice; ++index) {
        if (readerQueues(events[index])) {
            ++queued;
            burst << events[index].type + QLatin1Char(' ') + events[index].role + QStringLiteral(" '")
                    + events[index].name.left(60) + QLatin1Char('\'');
        }
    }
    EXPECT_LE(queued, readerFloodGuard) << "a reader's queue from the chooser's closing to the notice:\n"
                                        << burst.join(QLatin1Char('\n')).toStdString();

    QStringList focusAfter;
    for (qsizetype index = notice + 1; index < events.size(); ++index) {
        if (isFocus(events[index]) || events[index].type.startsWith(QStringLiteral("window:activate")))
            focusAfter << events[index].type + QLatin1Char(' ') + events[index].role + QStringLiteral(" '")
                    + events[index].name + QLatin1Char('\'');
    }
    EXPECT_TRUE(focusAfter.isEmpty()) << "the keys moved after the notice, cutting it short:\n"
                                      << focusAfter.join(QLatin1Char('\n')).toStdString();
    // The window behind kept its keys where the person left them: a reader
    // follows a focus moved in a window the person is not in.
    if (row.screenBehind) {
        EXPECT_EQ(app.window->focusWidget(), keysBehind.data())
            << "the main window's keys moved to \"" << accessibleName(app.window->focusWidget()).toStdString()
            << "\"";
    }
    // Where they landed: a named control of the Storage screen.
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(
        focus && settings->isActiveWindow() && pane->isAncestorOf(focus) && !accessibleName(focus).isEmpty())
        << "the keys are on \"" << accessibleName(focus).toStdString() << "\"";
}

class NoSilentOutcomeUnderALaggingReaderX11Test : public ActiveShellTest
{
};

// A reader seconds behind a burst (Orca under load) reads a notice's name only
// when it comes to its event: the notice must still be there, named, by then.
TEST_F(NoSilentOutcomeUnderALaggingReaderX11Test, ANoticeIsStillNamedWhenALateReaderReadsIt)
{
    makeRecording(QStringLiteral("20261214-091500-5e6f7a8b"), QStringLiteral("Refund an order"), 20'000);
    app.browser->library()->reload();
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    TandrelSettingsView *settings = app.shell.settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto *pane = settings->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            return pane->isVisible() && settings->isActiveWindow() && !pane->scanning()
                && !pane->recordings().isEmpty();
        },
        30000));
    QPushButton *selectFinished = pane->selectionButton();
    selectFinished->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return selectFinished->hasFocus(); }, 10000));

    // Eleven seconds late, past the life a notice once had.
    constexpr int lagMs = 11000;
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }, lagMs));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return !pane->selected().isEmpty(); }, 10000));
    QString read;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event)) {
                    read = event.name;
                    return true;
                }
            }
            return false;
        },
        60000))
        << listener.describe().toStdString();
    // After the button's new name, which the press gave it under the keys.
    EXPECT_TRUE(read.contains(QStringLiteral("1 selected")))
        << "the late reader read \"" << read.toStdString() << "\"";
}

// A transfer's outcome, heard where it happened, is not news on a screen
// opened afterwards that shows the transfer's line too.
TEST_F(NoSilentOutcomeUnderALaggingReaderX11Test, AnOutcomeHeardIsNotSpokenAgainOnAScreenOpenedLater)
{
    const Session sop = makeRecording(
        QStringLiteral("20261214-091500-5e6f7a8b"), QStringLiteral("Refund an order"), 20'000);
    const Session brief
        = writeFinishedRecording(QStringLiteral("20261214-093000-1a2b3c4d"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(sop.id)); }));
    ASSERT_TRUE(waitUntil([&] {
        QWidget *screen = app.browser->detail()->currentScreen();
        return screen && screen->isVisible() && screen->isActiveWindow();
    }));

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    const QString refusal = QStringLiteral("Transfer refused: the drive went away.");
    RecordingTransferModel::shared().refuse(refusal);
    const auto spoken = [&] {
        qsizetype count = 0;
        for (const AccessibleEvent &event : listener.events())
            count += isAnnouncement(event) && event.name.contains(refusal) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return spoken() > 0; }, 20000)) << listener.describe().toStdString();
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));

    ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(brief.id)); }));
    QWidget *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = app.browser->detail()->currentScreen();
        return screen && screen->isVisible() && screen->findChild<RecordingTransferStatus *>()
            && screen->findChild<RecordingTransferStatus *>()->isVisible();
    }));
    // And a line made only now, as a screen built on its first visit makes one.
    RecordingTransferStatus late(RecordingTransferModel::shared(), QString(), screen);
    late.show();
    ASSERT_TRUE(waitUntil([&] { return late.isVisible(); }));
    ASSERT_EQ(late.findChild<StatusLine *>()->message(), refusal);
    // Everything the screen's coming sent has arrived, and any notice it
    // raised: a line speaks on the turn after it shows, then after the quiet.
    bool turned = false;
    QTimer::singleShot(0, &late, [&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }));
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                for (const Announcer *announcer : top->findChildren<Announcer *>()) {
                    if (announcer->isPending())
                        return false;
                }
            }
            return true;
        },
        10000));
    ASSERT_TRUE(listener.heardUpToNow(app.window) || listener.heardUpToNow(app.window));
    EXPECT_EQ(spoken(), 0) << listener.describe().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Storage, NoSilentOutcomeUnderAReaderX11Test,
    ::testing::Values(Offload { "OffloadedToADrive", false, "Archive verified" },
        Offload { "OffloadStoppedByAReadOnlyDrive", true, "Transfer stopped" },
        Offload { "OffloadedWithAReviewBriefBehind", false, "Archive verified", true }),
    [](const ::testing::TestParamInfo<Offload> &info) { return std::string(info.param.tag); });

} // namespace
