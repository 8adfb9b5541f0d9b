#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Library/PromptStore.h"
#include "Library/SessionMeta.h"
#include "Model/LibraryModel.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/FakeGitHubCli.h"
#include "Support/FinishedRecordings.h"
#include "Support/OutcomeWalk.h"
#include "Support/OwnCondition.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "Support/WidgetFit.h"
#include "Support/WindowCrawler.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/TransferDrive.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SkillCreatorView.h"
#include "UI/Shell/RecordButton.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/InstallHandoffView.h"
#include "UI/Skills/InstallTargetCard.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/PublishToGitHubSheet.h"
#include "UI/Skills/QuarantinedReview.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Storage/RecordingArchiveActions.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// An outcome is spoken because it is shown: the review brief's save and its
// failure, Approve and Reject, Install Handoff's Copy Command, a capture cut
// short found at the next start reach the accessibility bus as a screen
// reader speaks them (a notification that appears), and the keys stay where
// the person was: never on the opposite decision. Beside the table, a walk
// presses every action button it reaches on a screen over a fixture library
// and fails on any text a command puts on screen that no one heard.
namespace {

using namespace tandrel::test;

bool isAnnouncement(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

class NoSilentOutcomeX11Test;

struct Outcome
{
    const char *what;
    // Sets the scene: the keys are where the person left them.
    std::function<void(NoSilentOutcomeX11Test &)> prepare;
    // What the person does (keys pressed, a screen come to).
    std::function<bool(NoSilentOutcomeX11Test &)> act;
    std::function<bool(const QString &)> heard;
    // Checked once it is heard: where the keys are, what the outcome left.
    std::function<void(NoSilentOutcomeX11Test &)> then;
};

void PrintTo(const Outcome &c, std::ostream *out)
{
    *out << c.what;
}

class NoSilentOutcomeX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Outcome>
{
public:
    LaunchedShell &shell() { return app; }
    LibraryModel *model() { return app.browser->library(); }

    // A review brief with its request.md, shown, Edit pressed and a line typed into it.
    FeedbackDetailView *editedBrief()
    {
        brief = writeFinishedRecording(QStringLiteral("20261214-051500-9f8e7d6c"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
        RecordFile::writeAtomically(brief.filePath(QStringLiteral("request.md")),
            "# Review Brief\n\nThe coupon field jumps when the total updates.\n");
        model()->reload();
        EXPECT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::session(brief.id)); }));
        FeedbackDetailView *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
            return screen && screen->isVisible() && screen->request()->isFileAvailable();
        }));
        if (!screen)
            return nullptr;
        ReviewBriefRequestSection *section = screen->requestSection();
        section->modeButton()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return section->modeButton()->hasFocus(); }, 10000));
        EXPECT_TRUE(pressKeys({ QStringLiteral("space") }));
        EXPECT_TRUE(waitUntil([&] { return section->showsEditor(); }, 10000));
        section->editor()->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(
            waitUntil([&] { return section->editor()->isAncestorOf(QApplication::focusWidget()); }, 10000));
        EXPECT_TRUE(pressKeys({ QStringLiteral("ctrl+End") }));
        EXPECT_TRUE(typeText(QStringLiteral(" Keep it in place.")));
        EXPECT_TRUE(waitUntil([&] { return screen->request()->hasUnsavedEdits(); }, 10000));
        return screen;
    }

    // Install Skills with one quarantined review on screen.
    SkillReviewDetailView *reviewOnScreen()
    {
        writeFixtureReview();
        QAction *action = app.window->navigateAction(QStringLiteral("Install Skills"));
        EXPECT_NE(action, nullptr);
        if (!action)
            return nullptr;
        action->trigger();
        SkillReviewDetailView *detail = app.browser->installTargets()->reviewDetail();
        EXPECT_TRUE(waitUntil([&] { return detail->isVisible() && detail->review().has_value(); }, 20000));
        return detail;
    }

    // The keys on a control, as Tab leaves them.
    static void focusOn(QWidget *control)
    {
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return control->hasFocus(); }, 10000))
            << accessibleName(control).toStdString();
    }

    // A finished recording with media on its own screen, the keys on its
    // Export button; the folder chooser answered with `folder`.
    RecordingArchiveActions *recordingOnScreen(const QString &folder)
    {
        brief = makeRecording(
            QStringLiteral("20261214-071500-5e6f7a8b"), QStringLiteral("Refund an order"), 200'000);
        model()->reload();
        EXPECT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::session(brief.id)); }));
        SOPDetailView *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
            return screen && screen->isVisible() && screen->archiveActions()->exportButton()->isEnabled();
        }));
        if (!screen)
            return nullptr;
        answerChoosers(folder);
        focusOn(screen->archiveActions()->exportButton());
        return screen->archiveActions();
    }

    // As a person answers them by keys: Return on the offload's question, the
    // folder's path typed into the chooser, then Return.
    void answerChoosers(const QString &folder)
    {
        QObject::connect(&answerer, &QTimer::timeout, [this, folder] {
            // Each modal once. The answer runs from a one-shot timer of its
            // own: Qt never fires a timer again while its slot still runs, and
            // a modal the answer opens (the chooser after the offload's
            // question) runs its loop inside that answer, where this timer
            // must fire to answer it.
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || !modal->isActiveWindow() || answered.contains(modal))
                return;
            answered.append(modal);
            QTimer::singleShot(0, modal, [modal, folder] {
                if (QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(modal)) {
                    pressKeys({ QStringLiteral("Return") });
                    // Closed on its answer, and gone: the box deletes itself.
                    EXPECT_TRUE(waitUntil([&] { return !box || !box->isVisible(); }, 5000))
                        << "the message box closed on its answer";
                } else if (auto *files = modal->findChild<QFileDialog *>();
                           files || qobject_cast<QFileDialog *>(modal)) {
                    QPointer<QFileDialog> dialog = files ? files : qobject_cast<QFileDialog *>(modal);
                    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                    if (name) {
                        name->setFocus(Qt::TabFocusReason);
                        EXPECT_TRUE(waitUntil([&] { return name->hasFocus(); }, 5000))
                            << "the file name field took the focus";
                        pressKeys({ QStringLiteral("ctrl+a") });
                        typeText(folder);
                        pressKeys({ QStringLiteral("Return") });
                        EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }, 10000))
                            << "the file chooser closed on Return";
                    }
                }
            });
        });
        answerer.start(100);
    }

    Session brief;
    std::unique_ptr<ReadOnlyFolder> readOnly;
    QString chmodded;
    TransferDrive drive;
    std::unique_ptr<FakeGitHubCli> gh;
    QTimer answerer;
    QList<QPointer<QWidget>> answered;

protected:
    void TearDown() override
    {
        answerer.stop();
        readOnly.reset();
        if (!chmodded.isEmpty())
            ::chmod(QFile::encodeName(chmodded).constData(), 0755);
    }
};

void briefWithEdits(NoSilentOutcomeX11Test &test)
{
    test.editedBrief();
}

// The brief's folder cannot be written: a read-only mount for root, the
// folder's mode for anyone else.
void briefWithEditsThatCannotBeSaved(NoSilentOutcomeX11Test &test)
{
    test.editedBrief();
    if (::geteuid() == 0) {
        test.readOnly = std::make_unique<ReadOnlyFolder>(test.brief.folder);
        EXPECT_TRUE(test.readOnly->active());
    } else {
        test.chmodded = test.brief.folder;
        EXPECT_EQ(::chmod(QFile::encodeName(test.brief.folder).constData(), 0555), 0);
    }
}

void onApprove(NoSilentOutcomeX11Test &test)
{
    if (SkillReviewDetailView *detail = test.reviewOnScreen())
        NoSilentOutcomeX11Test::focusOn(detail->decisionBar()->approveButton());
}

void onReject(NoSilentOutcomeX11Test &test)
{
    if (SkillReviewDetailView *detail = test.reviewOnScreen())
        NoSilentOutcomeX11Test::focusOn(detail->decisionBar()->rejectButton());
}

// The keys on the review's Rescan.
void onRescan(NoSilentOutcomeX11Test &test)
{
    if (SkillReviewDetailView *detail = test.reviewOnScreen())
        NoSilentOutcomeX11Test::focusOn(detail->header()->rescanButton());
}

// The approved review's package in Install Handoff, the keys on a target's Copy Command.
void onCopyCommand(NoSilentOutcomeX11Test &test)
{
    SkillReviewDetailView *detail = test.reviewOnScreen();
    if (!detail)
        return;
    NoSilentOutcomeX11Test::focusOn(detail->decisionBar()->approveButton());
    EXPECT_TRUE(pressKeys({ QStringLiteral("space") }));
    EXPECT_TRUE(
        waitUntil([&] { return detail->review()->status == ExternalSkillReviewStatus::approved; }, 10000));
    // "Approved." goes out first: a press within its wait would be told with it, after it.
    auto approvedHeard = std::make_shared<bool>(false);
    Announcer::afterPending(detail, [approvedHeard] { *approvedHeard = true; });
    EXPECT_TRUE(waitUntil([&] { return *approvedHeard; }, 15000));
    InstallTargetsView *screen = test.shell().browser->installTargets();
    screen->useInInstallHandoff();
    auto *handoff = screen->findChild<InstallHandoffView *>();
    ASSERT_NE(handoff, nullptr);
    QToolButton *copy = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (InstallTargetCard *card : handoff->cards()) {
                if (card->isVisible() && card->copyCommandButton()->isEnabled())
                    copy = card->copyCommandButton();
            }
            return copy != nullptr;
        },
        10000));
    if (copy)
        NoSilentOutcomeX11Test::focusOn(copy);
}

// An SOP recording whose capture Tandrel's end cut short, written before this start.
void sopCutShort(NoSilentOutcomeX11Test &test)
{
    test.brief = writeFinishedRecording(QStringLiteral("20261214-061500-1a2b3c4d"), SessionKind::sop,
        QDateTime::currentDateTimeUtc().addSecs(-600), 120, QStringLiteral("Refund an order"));
    std::optional<SessionMeta> meta = SessionMeta::read(test.brief.metaPath());
    ASSERT_TRUE(meta.has_value());
    meta->final = false;
    meta->stoppedAt.reset();
    RecordFile::writeJson(test.brief.metaPath(), meta->toJson());
    test.model()->reload();
}

// The Export menu open from its button by Space, Down to `action`, Return.
// The open menu runs its own loop until it closes, so the keys inside it are
// pressed from a timer that runs in that loop.
bool chooseFromExportMenu(RecordingArchiveActions *actions, QAction *action)
{
    QMenu *menu = actions->exportMenu();
    auto chosen = std::make_shared<std::optional<bool>>();
    auto *driver = new QTimer(menu);
    driver->setInterval(50);
    QObject::connect(driver, &QTimer::timeout, menu, [menu, action, chosen, driver] {
        if (!menu->isVisible())
            return;
        driver->stop();
        for (int step = 0; step < 10 && menu->activeAction() != action; ++step) {
            QAction *before = menu->activeAction();
            pressKeys({ QStringLiteral("Down") });
            EXPECT_TRUE(waitUntil([&] { return menu->activeAction() != before; }, 2000))
                << "Down moved the menu's current item";
        }
        *chosen = menu->activeAction() == action && pressKeys({ QStringLiteral("Return") });
        driver->deleteLater();
    });
    driver->start();
    if (!pressKeys({ QStringLiteral("space") }))
        return false;
    return waitUntil([&] { return chosen->has_value(); }, 30000) && chosen->value();
}

// After a transfer the keys are back on the Export button the person left.
void keysBackOnExport(NoSilentOutcomeX11Test &test)
{
    auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
    ASSERT_NE(screen, nullptr);
    QToolButton *button = screen->archiveActions()->exportButton();
    EXPECT_TRUE(waitUntil([&] { return button->hasFocus(); }, 10000))
        << "the keys are on \"" << accessibleName(QApplication::focusWidget()).toStdString() << "\"";
}

void exportFolderReady(NoSilentOutcomeX11Test &test)
{
    if (!test.drive.mount())
        TANDREL_CONDITION_NOT_MADE(TransferDrive::refused);
    test.recordingOnScreen(test.drive.path());
}

// Offloaded already (by the model, the chooser answered), the keys on Export.
void offloadedRecording(NoSilentOutcomeX11Test &test)
{
    exportFolderReady(test);
    if (test.IsSkipped() || test.HasFailure())
        return;
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    const qint64 revision = transfer.revision();
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
            screen->archiveActions()->offloadAction()->trigger();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return transfer.revision() > revision && !transfer.isBusy(); }, 60000));
    ASSERT_TRUE(RecordingArchiveNames::hasReceipt(test.brief.folder)) << transfer.status().toStdString();
    auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->archiveActions()->exportButton()->isEnabled(); }, 10000));
    NoSilentOutcomeX11Test::focusOn(screen->archiveActions()->exportButton());
}

// The chosen drive cannot be written: every export and offload to it fails.
void readOnlyFolderReady(NoSilentOutcomeX11Test &test)
{
    exportFolderReady(test);
    if (test.IsSkipped() || test.HasFailure())
        return;
    ASSERT_TRUE(test.drive.makeReadOnly());
}

// Offloaded, then the archive drive gone: the restore cannot find it.
void archiveGone(NoSilentOutcomeX11Test &test)
{
    offloadedRecording(test);
    if (test.IsSkipped() || test.HasFailure())
        return;
    ASSERT_TRUE(test.drive.unplug());
}

// How the run ended, then why, on one line; no alert takes the keys.
std::function<bool(const QString &)> stoppedWithAReason(TransferOperation operation)
{
    return [operation](const QString &name) {
        const QString stopped = RecordingTransferModel::stoppedStatus(operation);
        return name.startsWith(stopped) && name.size() > stopped.size() + 1;
    };
}

void noAlertAndKeysBackOnExport(NoSilentOutcomeX11Test &test)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(top);
        EXPECT_FALSE(box && box->isVisible()) << "an alert: " << box->text().toStdString();
    }
    keysBackOnExport(test);
}

// A saved skill in its editor, a fake `gh` on PATH, Publish to GitHub open
// with the keys on its Publish button.
void publishReady(NoSilentOutcomeX11Test &test)
{
    test.gh = std::make_unique<FakeGitHubCli>();
    saveRefundHelperSkill();
    test.model()->reload();
    ASSERT_TRUE(test.model()->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = test.shell().browser->skillsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->fileTree()->isVisible(); }));
    // Where the person was when the sheet opened.
    NoSilentOutcomeX11Test::focusOn(editor->fileTree());
    QMetaObject::invokeMethod(
        qApp, [editor] { editor->publishAction()->trigger(); }, Qt::QueuedConnection);
    PublishToGitHubSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<PublishToGitHubSheet *>(top); found && found->isActiveWindow())
                    sheet = found;
            }
            return sheet != nullptr;
        },
        20000));
    ASSERT_TRUE(sheet->primaryButton()->isEnabled());
    NoSilentOutcomeX11Test::focusOn(sheet->primaryButton());
}

// As publishReady, the repository's name taken by one that refuses every push.
void publishThatFails(NoSilentOutcomeX11Test &test)
{
    publishReady(test);
    if (!test.gh)
        return;
    const QString bare = test.gh->bareRepository(QStringLiteral("refund-helper-skill"));
    FakeGitHubCli::git(test.gh->remotes(), { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), bare });
    QFile hook(bare + QStringLiteral("/hooks/pre-receive"));
    ASSERT_TRUE(hook.open(QIODevice::WriteOnly));
    hook.write("#!/bin/sh\necho 'protected branch' >&2\nexit 1\n");
    hook.close();
    hook.setPermissions(hook.permissions() | QFileDevice::ExeOwner);
}

bool keys(const QStringList &chords)
{
    return pressKeys(chords);
}

// As publishReady, its `gh --version` failing at once: over before any notice could go out.
void publishThatFailsAtOnce(NoSilentOutcomeX11Test &test)
{
    publishReady(test);
    if (test.gh)
        test.gh->setVersionFails(true);
}

// As publishReady, its "repo create" held until let go: work that lasts.
void publishThatLasts(NoSilentOutcomeX11Test &test)
{
    publishReady(test);
    if (test.gh)
        test.gh->holdCreate();
}

PublishToGitHubSheet *publishSheetShown()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<PublishToGitHubSheet *>(top); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Publish pressed: "Publishing..." is heard at the press, and while it runs
// Publish keeps the keys and reads busy; then the held run is let go.
bool publishPressedHeardBusyAndLetGo(NoSilentOutcomeX11Test &test)
{
    PublishToGitHubSheet *sheet = publishSheetShown();
    if (!sheet || !test.gh)
        return false;
    QPushButton *publish = sheet->primaryButton();
    AccessibleEventListener listener;
    if (!listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed") })
        || !(listener.catchUp(test.shell().window) || listener.catchUp(test.shell().window)))
        return false;
    if (!keys({ QStringLiteral("space") }))
        return false;
    const bool pressHeard = waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event) && event.name == QStringLiteral("Publishing..."))
                    return true;
            }
            return false;
        },
        20000);
    EXPECT_TRUE(pressHeard) << listener.describe().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), publish);
    EXPECT_EQ(accessibleDescription(publish).toStdString(), "Busy: Publishing...");
    const bool letGo = waitUntil([&] { return test.gh->releaseCreate(); }, 20000);
    EXPECT_TRUE(letGo) << "the held publish let go";
    return pressHeard && letGo;
}

// After a publish, the keys are back in the skill's editor the sheet came from.
void keysBackInTheSkillEditor(NoSilentOutcomeX11Test &test)
{
    SkillEditorView *editor = test.shell().browser->skillsHome()->editor();
    QWidget *focus = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] {
            focus = QApplication::focusWidget();
            return focus && editor->isAncestorOf(focus);
        },
        10000))
        << "the keys are on \"" << accessibleName(focus).toStdString() << "\"";
}

// An SOP on its screen, the keys on its Export button.
void sopOnScreen(NoSilentOutcomeX11Test &test)
{
    test.brief = writeSOPRecording(QStringLiteral("20261214-081500-6a7b8c9d"),
        sopWithSteps(QStringLiteral("Refund an order"), { QStringLiteral("Open the order.") }));
    test.model()->reload();
    ASSERT_TRUE(waitUntil([&] { return test.model()->navigate(LibrarySelection::session(test.brief.id)); }));
    SOPDetailView *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
        return screen && screen->isVisible();
    }));
    NoSilentOutcomeX11Test::focusOn(screen->archiveActions()->exportButton());
}

// The browser companion's status open over the main window.
BrowserCompanionStatusPopover *browserStatusOpen(NoSilentOutcomeX11Test &test)
{
    auto *button = test.shell().window->findChild<BrowserCompanionStatusButton *>();
    EXPECT_NE(button, nullptr);
    if (!button)
        return nullptr;
    button->click();
    EXPECT_TRUE(waitUntil([&] { return button->popover() && button->popover()->isActiveWindow(); }, 10000));
    return button->popover();
}

// The keys on its Diagnose.
void diagnoseReady(NoSilentOutcomeX11Test &test)
{
    if (BrowserCompanionStatusPopover *popover = browserStatusOpen(test))
        NoSilentOutcomeX11Test::focusOn(popover->diagnoseButton());
}

// Its helper sheet, the keys in the extension ID field, made one letter too long.
void helperIDTooLong(NoSilentOutcomeX11Test &test)
{
    BrowserCompanionStatusPopover *popover = browserStatusOpen(test);
    ASSERT_NE(popover, nullptr);
    popover->openInstallSheet();
    // The popover closes, and goes, as the sheet opens over the main window:
    // the sheet is found there, never through the popover.
    QPointer<BrowserCompanionInstallSheet> sheet;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!sheet)
                sheet = test.shell().window->findChild<BrowserCompanionInstallSheet *>();
            return sheet && sheet->isActiveWindow();
        },
        10000));
    NoSilentOutcomeX11Test::focusOn(sheet->idField());
    ASSERT_TRUE(keys({ QStringLiteral("End") }));
    ASSERT_TRUE(typeText(QStringLiteral("abc")));
    ASSERT_TRUE(waitUntil([&] { return !sheet->primaryButton()->isEnabled(); }, 10000));
}

// Settings' Storage Rules page, the keys on Check Now.
void checkNowReady(NoSilentOutcomeX11Test &test)
{
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storageRules"));
    test.shell().shell.openSettings();
    TandrelSettingsView *settings = test.shell().shell.settingsWindow();
    ASSERT_NE(settings, nullptr);
    auto *rules = settings->findChild<StoragePolicySettingsView *>();
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return rules->isVisible() && settings->isActiveWindow() && rules->checkNowButton()->isEnabled(); },
        20000));
    NoSilentOutcomeX11Test::focusOn(rules->checkNowButton());
}

// The keys stayed on the control they were on.
void keysStayOn(QWidget *control)
{
    EXPECT_TRUE(waitUntil([&] { return control && control->hasFocus() && control->isActiveWindow(); }, 10000))
        << "the keys are on \"" << accessibleName(QApplication::focusWidget()).toStdString() << "\"";
    // Still there once everything the outcome set off has run.
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(control && control->hasFocus());
}

TEST_P(NoSilentOutcomeX11Test, HeardWithTheKeysLeftWhereTheyWere)
{
    const Outcome &c = GetParam();
    c.prepare(*this);
    if (IsSkipped())
        return;
    ASSERT_FALSE(HasFailure());
    QWidget *focusBefore = QApplication::focusWidget();

    AccessibleEventListener listener;
    ASSERT_TRUE(
        listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed") }));
    // A loaded bus can take longer than one try to tell the application of a new listener.
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    ASSERT_TRUE(c.act(*this));
    QString said;
    const bool heard = waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event) && c.heard(event.name)) {
                    said = event.name;
                    return true;
                }
            }
            return false;
        },
        20000);
    EXPECT_TRUE(heard) << listener.describe().toStdString();
    // The outcome never takes the keys: a notification is not a Tab stop.
    if (focusBefore && QApplication::focusWidget()) {
        EXPECT_NE(accessibleName(QApplication::focusWidget()), said);
    }
    if (c.then)
        c.then(*this);
}

const auto startsWith = [](const char *prefix) {
    return [prefix](const QString &name) { return name.startsWith(QString::fromUtf8(prefix)); };
};

INSTANTIATE_TEST_SUITE_P(Outcomes, NoSilentOutcomeX11Test,
    ::testing::Values(
        Outcome { "review brief saved with Ctrl+S", briefWithEdits,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("ctrl+s") }); },
            startsWith("Saved request.md"),
            [](NoSilentOutcomeX11Test &test) {
                auto *screen
                    = qobject_cast<FeedbackDetailView *>(test.shell().browser->detail()->currentScreen());
                ASSERT_NE(screen, nullptr);
                EXPECT_FALSE(screen->request()->hasUnsavedEdits());
                // Still typing where it was.
                EXPECT_TRUE(screen->requestSection()->editor()->isAncestorOf(QApplication::focusWidget()));
            } },
        Outcome { "review brief save fails: its folder is read-only", briefWithEditsThatCannotBeSaved,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("ctrl+s") }); },
            [](const QString &name) {
                return name.startsWith(QStringLiteral("Couldn't save: "))
                    && name.contains(QStringLiteral("request.md"));
            },
            [](NoSilentOutcomeX11Test &test) {
                auto *screen
                    = qobject_cast<FeedbackDetailView *>(test.shell().browser->detail()->currentScreen());
                ASSERT_NE(screen, nullptr);
                EXPECT_TRUE(screen->request()->hasUnsavedEdits()) << "the edits stay";
                EXPECT_TRUE(screen->requestSection()->editor()->isAncestorOf(QApplication::focusWidget()));
            } },
        Outcome { "Approve, then a second Space", onApprove,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Approved"),
            [](NoSilentOutcomeX11Test &test) {
                SkillReviewDetailView *detail = test.shell().browser->installTargets()->reviewDetail();
                ReviewDecisionBar *bar = detail->decisionBar();
                QWidget *focus = QApplication::focusWidget();
                EXPECT_NE(focus, bar->rejectButton()) << "a second Space would reject";
                EXPECT_TRUE(focus && detail->isAncestorOf(focus)) << accessibleName(focus).toStdString();
                EXPECT_TRUE(keys({ QStringLiteral("space") }));
                EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
                ASSERT_TRUE(detail->review().has_value());
                EXPECT_EQ(detail->review()->status, ExternalSkillReviewStatus::approved);
            } },
        Outcome { "Reject", onReject,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Rejected"),
            [](NoSilentOutcomeX11Test &test) {
                SkillReviewDetailView *detail = test.shell().browser->installTargets()->reviewDetail();
                QWidget *focus = QApplication::focusWidget();
                EXPECT_NE(focus, detail->decisionBar()->approveButton());
                EXPECT_TRUE(focus && detail->window() == focus->window()) << "the keys left the window";
            } },
        Outcome { "Rescan, its scan ends", onRescan,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Scan finished"),
            [](NoSilentOutcomeX11Test &test) {
                SkillReviewDetailView *detail = test.shell().browser->installTargets()->reviewDetail();
                keysStayOn(detail->header()->rescanButton());
                EXPECT_TRUE(detail->header()->rescanButton()->isEnabled()) << "back in use";
            } },
        Outcome { "Install Handoff's Copy Command", onCopyCommand,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Copied install command for "),
            [](NoSilentOutcomeX11Test &) {
                auto *copy = qobject_cast<QToolButton *>(QApplication::focusWidget());
                EXPECT_TRUE(copy && copy->text() == QStringLiteral("Copy Command"));
            } },
        Outcome { "an SOP capture cut short, met at the next start", sopCutShort,
            [](NoSilentOutcomeX11Test &test) {
                return test.model()->navigate(LibrarySelection::session(test.brief.id));
            },
            startsWith("This capture was cut short"), {} },
        Outcome { "Export Complete Recording…, the folder typed", exportFolderReady,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->completeAction());
            },
            startsWith("Export verified"), keysBackOnExport },
        Outcome { "Offload & Free Space…, asked and the folder typed", exportFolderReady,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->offloadAction());
            },
            startsWith("Archive verified"), keysBackOnExport },
        Outcome { "Restore Recording", offloadedRecording,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->restoreAction());
            },
            startsWith("Recording media restored"),
            [](NoSilentOutcomeX11Test &test) {
                EXPECT_FALSE(RecordingArchiveNames::hasReceipt(test.brief.folder));
                keysBackOnExport(test);
            } },
        Outcome { "Export Complete Recording… to a drive that cannot be written", readOnlyFolderReady,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->completeAction());
            },
            stoppedWithAReason(TransferOperation::complete), noAlertAndKeysBackOnExport },
        Outcome { "Offload & Free Space… to a drive that cannot be written", readOnlyFolderReady,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->offloadAction());
            },
            stoppedWithAReason(TransferOperation::offload),
            [](NoSilentOutcomeX11Test &test) {
                EXPECT_FALSE(RecordingArchiveNames::hasReceipt(test.brief.folder));
                noAlertAndKeysBackOnExport(test);
            } },
        Outcome { "Restore Recording with the archive drive gone", archiveGone,
            [](NoSilentOutcomeX11Test &test) {
                auto *screen = qobject_cast<SOPDetailView *>(test.shell().browser->detail()->currentScreen());
                return screen
                    && chooseFromExportMenu(
                        screen->archiveActions(), screen->archiveActions()->restoreAction());
            },
            stoppedWithAReason(TransferOperation::restore),
            [](NoSilentOutcomeX11Test &test) {
                EXPECT_TRUE(RecordingArchiveNames::hasReceipt(test.brief.folder)) << "still offloaded";
                noAlertAndKeysBackOnExport(test);
            } },
        Outcome { "the SOP's Copy Markdown (Ctrl+Shift+C)", sopOnScreen,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("ctrl+shift+c") }); },
            startsWith("Copied the SOP's Markdown"), keysBackOnExport },
        Outcome { "the browser companion's Diagnose", diagnoseReady,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Diagnosis: "),
            [](NoSilentOutcomeX11Test &) {
                auto *diagnose = qobject_cast<QPushButton *>(QApplication::focusWidget());
                keysStayOn(diagnose);
                EXPECT_TRUE(diagnose && diagnose->text() == QStringLiteral("Diagnose"));
            } },
        Outcome { "Return in the helper's extension ID that cannot be one", helperIDTooLong,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("Return") }); },
            startsWith("Install is off: "),
            [](NoSilentOutcomeX11Test &) {
                auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                ASSERT_NE(field, nullptr) << "the keys left the ID field";
                // Also what a reader says of the field itself.
                EXPECT_TRUE(accessibleDescription(field).startsWith(QStringLiteral("Install is off: ")))
                    << accessibleDescription(field).toStdString();
            } },
        Outcome { "Storage Rules' Check Now", checkNowReady,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Storage checked"),
            [](NoSilentOutcomeX11Test &test) {
                auto *rules = test.shell().shell.settingsWindow()->findChild<StoragePolicySettingsView *>();
                keysStayOn(rules->checkNowButton());
            } },
        Outcome { "a publish that succeeds", publishReady,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            startsWith("Published to GitHub"),
            [](NoSilentOutcomeX11Test &test) {
                SkillEditorView *editor = test.shell().browser->skillsHome()->editor();
                QWidget *focus = QApplication::focusWidget();
                EXPECT_TRUE(focus && editor->isAncestorOf(focus))
                    << "the keys are on \"" << accessibleName(focus).toStdString() << "\"";
                EXPECT_FALSE(test.gh->calls().isEmpty());
            } },
        // Its end heard alone: never after the words of the work that is over.
        Outcome { "a publish that lasts: heard at the press, busy, then its end", publishThatLasts,
            publishPressedHeardBusyAndLetGo, startsWith("Published to GitHub"), keysBackInTheSkillEditor },
        // The notice of work under way, or of the button's new name, still
        // waiting when the work is over, is not joined to its end.
        Outcome { "a publish that fails at once is heard alone", publishThatFailsAtOnce,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            [](const QString &name) {
                return name.contains(QStringLiteral("gh: broken")) && !name.contains(QStringLiteral("Publishing"));
            },
            [](NoSilentOutcomeX11Test &) {
                PublishToGitHubSheet *sheet = publishSheetShown();
                ASSERT_NE(sheet, nullptr);
                keysStayOn(sheet->primaryButton());
                EXPECT_FALSE(accessibleDescription(sheet->primaryButton()).contains(QStringLiteral("Busy")))
                    << "no longer busy";
            } },
        Outcome { "a publish that fails", publishThatFails,
            [](NoSilentOutcomeX11Test &) { return keys({ QStringLiteral("space") }); },
            [](const QString &name) { return name.contains(QStringLiteral("Name already exists")); },
            [](NoSilentOutcomeX11Test &) {
                PublishToGitHubSheet *sheet = nullptr;
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (auto *found = qobject_cast<PublishToGitHubSheet *>(top); found && found->isVisible())
                        sheet = found;
                }
                ASSERT_NE(sheet, nullptr) << "the sheet stays open to try again";
                keysStayOn(sheet->primaryButton());
            } }));

class NoSilentOutcomeOnceX11Test : public NoSilentOutcomeX11Test
{
};

// A transfer's status shows under the recording and on the Storage screen,
// both in view: a screen reader hears each message once.
TEST_F(NoSilentOutcomeOnceX11Test, ATransferInViewTwiceIsSpokenOnce)
{
    exportFolderReady(*this);
    if (IsSkipped())
        return;
    ASSERT_FALSE(HasFailure());
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    auto *pane = app.shell.settingsWindow()->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && !pane->scanning(); }, 30000));
    ASSERT_TRUE(app.window->isVisible());

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    RecordingTransferModel::shared().chooseAndRun(TransferOperation::complete, { brief }, model(), false);
    const auto spoken = [&](const QString &words) {
        qsizetype count = 0;
        for (const AccessibleEvent &event : listener.events())
            count += isAnnouncement(event) && event.name.contains(words) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return spoken(QStringLiteral("Export verified")) > 0; }, 60000))
        << listener.describe().toStdString();
    // Shown after every announcement made by now: once its own showing is
    // heard, any second voice would have been too.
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
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QLabel marker(mark, app.window);
    marker.setGeometry(0, 0, 1, 1);
    marker.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (event.name == mark)
                    return true;
            }
            return false;
        },
        20000));
    EXPECT_EQ(spoken(QStringLiteral("Export verified")), 1) << listener.describe().toStdString();
}

// Copy Command and Copy Path pressed again while the last notice is still
// about (a screen reader may be reading it): each press is one new outcome,
// heard once, also when its words are the last press's.
TEST_F(NoSilentOutcomeOnceX11Test, CopyPressedAgainIsSpokenOncePerPress)
{
    onCopyCommand(*this);
    if (IsSkipped())
        return;
    ASSERT_FALSE(HasFailure());
    auto *command = qobject_cast<QToolButton *>(QApplication::focusWidget());
    ASSERT_TRUE(command && command->text() == QStringLiteral("Copy Command"));
    auto *card = qobject_cast<InstallTargetCard *>(command->parentWidget());
    for (QWidget *up = command; up && !card; up = up->parentWidget())
        card = qobject_cast<InstallTargetCard *>(up);
    ASSERT_NE(card, nullptr);

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    const auto spoken = [&] {
        qsizetype count = 0;
        for (const AccessibleEvent &event : listener.events())
            count += isAnnouncement(event) && event.name.startsWith(QStringLiteral("Copied ")) ? 1 : 0;
        return count;
    };
    const auto quiet = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            for (const Announcer *announcer : top->findChildren<Announcer *>()) {
                if (announcer->isPending())
                    return false;
            }
        }
        return true;
    };
    // Each press once its last one was heard: well inside a notice's life.
    const QList<QToolButton *> presses { command, command, card->copyPathButton(), card->copyPathButton(),
        command };
    qsizetype pressed = 0;
    for (QToolButton *button : presses) {
        NoSilentOutcomeX11Test::focusOn(button);
        ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
        ++pressed;
        ASSERT_TRUE(waitUntil([&] { return spoken() >= pressed && quiet(); }, 20000))
            << listener.describe().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), button)
            << "the keys left " << button->text().toStdString() << " for '"
            << accessibleName(QApplication::focusWidget()).toStdString() << "'";
    }
    // Shown after every announcement made by now: once its own showing is
    // heard, any second voice would have been too.
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QLabel marker(mark, app.window);
    marker.setGeometry(0, 0, 1, 1);
    marker.show();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (event.name == mark)
                    return true;
            }
            return false;
        },
        20000));
    EXPECT_EQ(spoken(), pressed) << listener.describe().toStdString();
}

// The recording-facing lines that show a transfer's status `words`, by their window's title and screen.
QStringList linesShowing(const QString &words)
{
    QStringList showing;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (RecordingTransferStatus *row : top->findChildren<RecordingTransferStatus *>()) {
            if (row->isVisible() && row->statusLabel()->isVisible()
                && row->statusLabel()->message().contains(words))
                showing << top->windowTitle() + QStringLiteral(" › ") + row->parentWidget()->objectName()
                        + QLatin1Char(' ') + row->parentWidget()->metaObject()->className();
        }
    }
    return showing;
}

class NoSilentOutcomeWhereAskedX11Test : public NoSilentOutcomeX11Test
{
public:
    // The recording's screen in the main window, once it is in view and settled.
    QWidget *screenOf(const Session &session)
    {
        QWidget *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::session(session.id)); }));
        EXPECT_TRUE(waitUntil([&] {
            screen = app.browser->detail()->currentScreen();
            auto *sop = qobject_cast<SOPDetailView *>(screen);
            return screen && screen->isVisible()
                && (!sop
                    || (sop->archiveActions()->session()
                        && sop->archiveActions()->session()->id == session.id));
        }));
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        return screen;
    }
};

// A transfer's status belongs to the screen that asked for it: another
// recording's screen, the same kind of screen shown for another recording,
// and Storage show nothing of it; the screen that asked still does when the
// person comes back. And the other way round for a run asked in Storage.
TEST_F(NoSilentOutcomeWhereAskedX11Test, AStatusShowsOnlyOnTheScreenThatAskedForIt)
{
    exportFolderReady(*this);
    if (IsSkipped())
        return;
    ASSERT_FALSE(HasFailure());
    const Session asked = brief;
    const Session sameKind
        = makeRecording(QStringLiteral("20261214-073000-6f7a8b9c"), QStringLiteral("Cut SOP"), 20'000);
    const Session review
        = writeFinishedRecording(QStringLiteral("20261214-074500-1a2b3c4d"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
    model()->reload();
    auto *screen = qobject_cast<SOPDetailView *>(screenOf(asked));
    ASSERT_NE(screen, nullptr);
    focusOn(screen->archiveActions()->exportButton());
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    int outcomes = transfer.outcomes();
    ASSERT_TRUE(chooseFromExportMenu(screen->archiveActions(), screen->archiveActions()->completeAction()));
    ASSERT_TRUE(waitUntil([&] { return transfer.outcomes() > outcomes && !transfer.isBusy(); }, 60000));
    const QString exported = QStringLiteral("Export verified");
    ASSERT_TRUE(transfer.status().startsWith(exported)) << transfer.status().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !linesShowing(exported).isEmpty(); }, 10000)) << "the asking screen";

    ASSERT_NE(screenOf(sameKind), nullptr);
    EXPECT_EQ(linesShowing(exported), QStringList()) << "the same kind of screen, another recording";
    ASSERT_NE(screenOf(review), nullptr);
    EXPECT_EQ(linesShowing(exported), QStringList()) << "another recording's screen";
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    auto *pane = app.shell.settingsWindow()->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && !pane->scanning(); }, 30000));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(linesShowing(exported), QStringList()) << "Storage";
    ASSERT_NE(screenOf(asked), nullptr);
    EXPECT_EQ(linesShowing(exported).size(), 1) << "back on the screen that asked";

    // Asked in Storage, with the first recording's screen behind it.
    pane->setSelected(sameKind.id, true);
    ASSERT_TRUE(waitUntil([&] { return pane->exportCompleteAction()->isEnabled(); }, 10000));
    outcomes = transfer.outcomes();
    QMetaObject::invokeMethod(
        pane, [pane] { pane->exportCompleteAction()->trigger(); }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return transfer.outcomes() > outcomes && !transfer.isBusy(); }, 60000));
    ASSERT_TRUE(transfer.status().startsWith(exported)) << transfer.status().toStdString();
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    const QStringList showing = linesShowing(exported);
    EXPECT_EQ(showing.size(), 1) << showing.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(showing.size() == 1 && pane->isAncestorOf(pane->findChild<RecordingTransferStatus *>())
        && pane->findChild<RecordingTransferStatus *>()->statusLabel()->isVisible())
        << "shown in Storage, where it was asked";
}

// The screen that asked is gone before the work ends (Settings closed while
// its offload runs): the outcome is still heard, in the window the person is in.
TEST_F(NoSilentOutcomeWhereAskedX11Test, AnOutcomeIsHeardWhenItsScreenClosedMeanwhile)
{
    // Room for a copy of a recording big enough to be still running once Settings is closed.
    constexpr qint64 big = 256LL * 1024 * 1024;
    if (!drive.mount(4 * big))
        TANDREL_CONDITION_NOT_MADE(TransferDrive::refused);
    const Session session
        = makeRecording(QStringLiteral("20261214-071500-5e6f7a8b"), QStringLiteral("Refund an order"));
    {
        // Sparse: quick to make, as long as any other to copy and verify.
        QFile video(session.folder + QStringLiteral("/video/walkthrough.mov"));
        ASSERT_TRUE(video.open(QIODevice::ReadWrite) && video.resize(big));
    }
    model()->reload();
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    QWidget *settings = app.shell.settingsWindow();
    auto *pane = settings->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return pane->isVisible() && !pane->scanning() && settings->isActiveWindow(); }, 30000));
    pane->setSelected(session.id, true);
    ASSERT_TRUE(waitUntil([&] { return pane->offloadButton()->isEnabled(); }, 10000));
    focusOn(pane->offloadButton());
    answerChoosers(drive.path());

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    const int outcomes = transfer.outcomes();
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return transfer.isBusy() && settings->isActiveWindow(); }, 30000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible() && app.window->isActiveWindow(); }, 10000));
    ASSERT_TRUE(transfer.isBusy()) << "the offload was over before Settings closed";
    ASSERT_TRUE(waitUntil([&] { return transfer.outcomes() > outcomes && !transfer.isBusy(); }, 60000));
    ASSERT_TRUE(transfer.status().startsWith(QStringLiteral("Archive verified")))
        << transfer.status().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event) && event.name.startsWith(QStringLiteral("Archive verified")))
                    return true;
            }
            return false;
        },
        20000))
        << listener.describe().toStdString();
}

// What the walk never presses: commands that act outside the windows (quit,
// a capture, another program, the network) or delete the fixtures. Every
// other button is pressed, the decisions and saves included.
const QRegularExpression outsideTheWindows(QStringLiteral(
    "^(quit|record|stop|capture|start|open|reveal|show in|show export|launch|run|sign|log|delete|remove|"
    "pull|publish|install chrome|install browser|check|claude|codex|gemini|terminal|move to trash|new)\\b"));
const QRegularExpression neverAtAll(QStringLiteral(
    "^(check for updates|web companion|create sop|sop creator|design|skill creator|workflow|review brief|"
    "claude|codex|gemini|terminal|publish)"));

class NoSilentOutcomeWalkX11Test : public NoSilentOutcomeX11Test
{
};

// Each screen with its fixtures; the walk presses what it reaches there.
TEST_F(NoSilentOutcomeWalkX11Test, NoSilentOutcomeOnTheReviewScreen)
{
    ASSERT_NE(reviewOnScreen(), nullptr);
    WindowCrawler crawler { outsideTheWindows, neverAtAll };
    OutcomeWalk walk(crawler, app.window);
    ASSERT_TRUE(walk.start());
    crawler.crawl(app.window->centralWidget(), QStringLiteral("Install Skills with a review"), 1);
    EXPECT_TRUE(walk.silent().isEmpty()) << "shown, never spoken:\n"
                                         << walk.silent().join('\n').toStdString();
    // The walk pressed the decisions: it heard them.
    EXPECT_FALSE(walk.heard().isEmpty()) << crawler.commands().join('\n').toStdString();
}

TEST_F(NoSilentOutcomeWalkX11Test, NoSilentOutcomeOnTheReviewBrief)
{
    ASSERT_NE(editedBrief(), nullptr);
    WindowCrawler crawler { outsideTheWindows, neverAtAll };
    OutcomeWalk walk(crawler, app.window);
    ASSERT_TRUE(walk.start());
    crawler.crawl(app.window->centralWidget(), QStringLiteral("review brief"), 1);
    EXPECT_TRUE(walk.silent().isEmpty()) << "shown, never spoken:\n"
                                         << walk.silent().join('\n').toStdString();
    EXPECT_FALSE(walk.heard().isEmpty()) << crawler.commands().join('\n').toStdString();
}

// Typed into, as a person leaves an editor: Save then has something to say.
void typeInto(CodeEditorView *editor)
{
    editor->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return editor->isAncestorOf(QApplication::focusWidget()); }, 10000));
    EXPECT_TRUE(pressKeys({ QStringLiteral("ctrl+End") }));
    EXPECT_TRUE(typeText(QStringLiteral(" Check the order first.")));
}

// The header's own outcomes ("Saved" on the Save button it disables, a
// failure on its line) are seen wherever they show.
TEST_F(NoSilentOutcomeWalkX11Test, NoSilentOutcomeInTheSkillEditor)
{
    saveRefundHelperSkill(true);
    model()->reload();
    ASSERT_TRUE(model()->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = app.browser->skillsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->fileEditor(); }));
    typeInto(editor->fileEditor());
    ASSERT_TRUE(waitUntil([&] { return editor->saveButton()->isEnabled(); }, 10000));
    WindowCrawler crawler { outsideTheWindows, neverAtAll };
    OutcomeWalk walk(crawler, app.window);
    ASSERT_TRUE(walk.start());
    crawler.crawl(app.window->centralWidget(), QStringLiteral("skill editor"), 1);
    EXPECT_TRUE(walk.silent().isEmpty()) << "shown, never spoken:\n"
                                         << walk.silent().join('\n').toStdString();
    EXPECT_FALSE(walk.heard().isEmpty()) << crawler.commands().join('\n').toStdString();
}

TEST_F(NoSilentOutcomeWalkX11Test, NoSilentOutcomeOnThePromptsScreen)
{
    const Prompt prompt = PromptStore::save(PromptStore::create(QStringLiteral("Review a pull request"),
        QStringLiteral("# Review\n\nList every bug first.\n"), std::nullopt, std::nullopt));
    model()->reload();
    ASSERT_TRUE(waitUntil([&] { return model()->navigate(LibrarySelection::prompt(prompt.metadata.slug)); }));
    PromptEditorView *editor = app.browser->promptsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    typeInto(editor->bodyEditor());
    ASSERT_TRUE(waitUntil([&] { return editor->saveButton()->isEnabled(); }, 10000));
    WindowCrawler crawler { outsideTheWindows, neverAtAll };
    OutcomeWalk walk(crawler, app.window);
    ASSERT_TRUE(walk.start());
    crawler.crawl(app.window->centralWidget(), QStringLiteral("Prompts"), 1);
    EXPECT_TRUE(walk.silent().isEmpty()) << "shown, never spoken:\n"
                                         << walk.silent().join('\n').toStdString();
    EXPECT_FALSE(walk.heard().isEmpty()) << crawler.commands().join('\n').toStdString();
}

// Settings › Storage over a finished recording: selection, export, offload
// and the rest, each chooser and question closed by the walk.
TEST_F(NoSilentOutcomeWalkX11Test, NoSilentOutcomeOnTheStorageScreen)
{
    makeRecording(QStringLiteral("20261214-081500-6a7b8c9d"), QStringLiteral("Refund an order"), 50'000);
    model()->reload();
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("storage"));
    app.shell.openSettings();
    TandrelSettingsView *settingsWindow = app.shell.settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    auto *pane = settingsWindow->findChild<StorageSettingsView *>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return pane->isVisible() && pane->totalBytes().has_value() && !pane->scanning(); }, 30000));
    ASSERT_TRUE(tandrel::test::waitUntilActive(settingsWindow, 10000));
    WindowCrawler crawler { outsideTheWindows, neverAtAll };
    OutcomeWalk walk(crawler, settingsWindow);
    ASSERT_TRUE(walk.start());
    crawler.crawl(pane, QStringLiteral("Storage"), 1);
    EXPECT_TRUE(walk.silent().isEmpty()) << "shown, never spoken:\n"
                                         << walk.silent().join('\n').toStdString();
    EXPECT_FALSE(crawler.commands().isEmpty());
    // Select Finished, Refresh and the transfers were pressed: their outcomes heard.
    EXPECT_FALSE(walk.heard().isEmpty()) << crawler.commands().join('\n').toStdString();
}

class NoSilentOutcomeOfAStartX11Test : public NoSilentOutcomeX11Test
{
};

// Record Skill Workflow with no microphone Tandrel can use (no sound server,
// say): the capture cannot start with its narration, and the person hears
// why from an alert over the window, not nothing; closed, it gives the keys
// back to the button.
TEST_F(NoSilentOutcomeOfAStartX11Test, ANarratedCaptureThatCannotStartSaysWhy)
{
    app.fakes.microphone->authorization = MicrophoneAuthorization::denied;
    SkillCreatorView *creator = nullptr;
    QAction *screen = app.window->navigateAction(QStringLiteral("Skill Creator"));
    ASSERT_NE(screen, nullptr);
    screen->trigger();
    ASSERT_TRUE(waitUntil(
        [&] {
            creator = qobject_cast<SkillCreatorView *>(app.browser->detail()->currentScreen());
            return creator && creator->isVisible();
        },
        10000));
    focusOn(creator->recordButton());
    ASSERT_TRUE(keys({ QStringLiteral("space") }));
    QPointer<QMessageBox> alert;
    ASSERT_TRUE(waitUntil(
        [&] {
            alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return alert && alert->isActiveWindow();
        },
        10000))
        << "nothing came up; the capture's status says: "
        << app.shell.coordinator()->lastEventDescription().toStdString();
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Microphone"), Qt::CaseInsensitive))
        << alert->informativeText().toStdString();
    EXPECT_FALSE(app.shell.coordinator()->isRecording() || app.shell.coordinator()->isCountingDown());
    ASSERT_TRUE(keys({ QStringLiteral("Escape") }));
    EXPECT_TRUE(waitUntil([&] { return !alert && creator->recordButton()->hasFocus(); }, 10000))
        << "the keys are on \"" << accessibleName(QApplication::focusWidget()).toStdString() << "\"";
}

} // namespace
