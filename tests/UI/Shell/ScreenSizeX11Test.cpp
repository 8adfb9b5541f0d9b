#include "Capture/CaptureCoordinator.h"
#include "Core/RecordFile.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPEditorModel.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Editors/SOPStepList.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/OnboardingView.h"
#include "UI/Shell/PermissionRow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelSettingsView.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WidgetFit.h"
#include "Support/XServerAnswered.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

// The windows a new user meets, on the real screen of this desktop (ctest runs
// these again on 1366x768 and 1920x1080 screens): nothing cut off at a window's
// edge, nothing under the recording bar, and the pictures kept in <build>/screens.
namespace {

using tandrel::test::clippedControls;
using tandrel::test::saveScreenPicture;
using tandrel::test::waitUntil;

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A click where a user clicks: the X server's pointer, through xdotool.
bool clickAt(QWidget *widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    return QProcess::execute(QStringLiteral("xdotool"),
               { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                   QStringLiteral("click"), QStringLiteral("1") })
        == 0;
}

// The client windows from bottom to top, as the window manager stacks them.
QList<WId> stackingOrder()
{
    QProcess xprop;
    xprop.start(
        QStringLiteral("xprop"), { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    QList<WId> windows;
    if (!xprop.waitForFinished(10000))
        return windows;
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    for (const QString &id : line.mid(line.indexOf(QLatin1Char('#')) + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const WId window = id.trimmed().toULongLong(&ok, 16);
        if (ok)
            windows.append(window);
    }
    return windows;
}

// The window `window` is transient for, as the window manager reads it (0 for none).
WId transientFor(QWidget *window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_TRANSIENT_FOR") });
    if (!xprop.waitForFinished(10000))
        return 0;
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    const int hash = line.indexOf(QLatin1Char('#'));
    return hash < 0 ? 0 : line.mid(hash + 1).trimmed().toULongLong(nullptr, 16);
}

bool stackedAbove(QWidget *upper, QWidget *lower)
{
    const QList<WId> order = stackingOrder();
    const qsizetype top = order.indexOf(upper->winId());
    return top >= 0 && top > order.indexOf(lower->winId());
}

Session writeLongSOP(const QString &id, int steps)
{
    SOPDocument document;
    document.title = QStringLiteral("Close the month");
    document.purpose = QStringLiteral("Close the books at the end of each month.");
    document.prerequisites = { QStringLiteral("Ledger access"), QStringLiteral("Bank statements") };
    document.completionCriteria = { QStringLiteral("Balances match") };
    document.notes = { QStringLiteral("Ask finance when a balance does not match.") };
    for (int index = 1; index <= steps; ++index) {
        SOPStep step;
        step.id = QStringLiteral("step-%1").arg(index);
        step.instruction = QStringLiteral("Reconcile account %1").arg(index);
        step.timecode = index * 3.0;
        step.app = QStringLiteral("Ledger");
        document.steps.append(step);
    }
    return tandrel::test::writeSOPRecording(id, document);
}

class ScreenSizeX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
        app = std::make_unique<tandrel::test::LaunchedShell>();
        const QRect area = availableArea();
        ASSERT_TRUE(app->launch(area.width(), area.height()));
        window = app->window;
    }
    void TearDown() override { app.reset(); }

    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    std::unique_ptr<tandrel::test::LaunchedShell> app;
    MainWindow *window = nullptr;
};

} // namespace

TEST_F(ScreenSizeX11Test, ThePermissionsWindowFitsTheScreenWithItsButtonsInView)
{
    window->showMaximized();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(window));
    EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";
    window->permissionsAction()->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return window->permissionsSheet() && window->permissionsSheet()->isVisible(); }));
    QDialog *sheet = window->permissionsSheet();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(sheet));
    EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";
    auto *checklist = sheet->findChild<OnboardingView *>();
    ASSERT_NE(checklist, nullptr);
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("permissions-window")));

    EXPECT_TRUE(tandrel::test::fitsAvailableScreen(sheet))
        << sheet->frameGeometry().height() << " high in " << availableArea().height();
    EXPECT_EQ(clippedControls(sheet), QStringList());
    for (QPushButton *button : { checklist->checkAgainButton(), checklist->doneButton() }) {
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(checklist->scrollArea()->isAncestorOf(button)) << button->text().toStdString();
    }
    // Room enough for the whole list: it opens without scrolling.
    if (checklist->sizeHint().height() + 60 <= availableArea().height()) {
        EXPECT_FALSE(checklist->scrollArea()->verticalScrollBar()->isVisible());
    }

    // Every row says what it checks here; nothing speaks of another system.
    for (int index = 0; index < 5; ++index) {
        PermissionRow *row = checklist->row(index);
        EXPECT_FALSE(row->checksLabel()->text().isEmpty());
        EXPECT_EQ(
            row->remedyLabel()->isVisible(), !row->isGranted() && !row->remedyLabel()->text().isEmpty());
    }
    for (QLabel *label : sheet->findChildren<QLabel *>()) {
        for (const char *foreign : { "Applications", "macOS", "System Settings" }) {
            EXPECT_FALSE(label->text().contains(QLatin1String(foreign))) << label->text().toStdString();
        }
    }
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window->permissionsSheet() == nullptr; }));
}

TEST_F(ScreenSizeX11Test, ChoosingAStepBringsItsFieldsIntoViewAndTheTitleTheDocument)
{
    window->showMaximized();
    const Session session = writeLongSOP(QStringLiteral("20261212-201500-5a6b7c8d"), 12);
    app->browser->library()->reload();
    ASSERT_TRUE(app->browser->library()->navigate(LibrarySelection::session(session.id)));
    auto *editor = qobject_cast<SOPDetailView *>(app->browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    SOPEditForm *form = editor->editForm();
    QListWidget *steps = editor->stepList()->list();
    const auto instructionInView = [&] {
        const QRect field(form->instructionField()->mapTo(form->viewport(), QPoint(0, 0)),
            form->instructionField()->size());
        return form->viewport()->rect().contains(field);
    };
    // Opened at the document's fields.
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);

    QListWidgetItem *ninth = steps->item(8);
    steps->scrollToItem(ninth);
    ASSERT_TRUE(waitUntil([&] { return steps->viewport()->rect().contains(steps->visualItemRect(ninth)); }));
    ASSERT_TRUE(clickAt(steps->viewport(), steps->visualItemRect(ninth).center()));
    ASSERT_TRUE(waitUntil([&] { return form->instructionField()->hasFocus(); }));
    EXPECT_EQ(editor->editor()->selectedStepID(), QStringLiteral("step-9"));
    EXPECT_EQ(form->instructionField()->text(), QStringLiteral("Reconcile account 9"));
    EXPECT_TRUE(waitUntil(instructionInView)) << form->verticalScrollBar()->value();
    EXPECT_EQ(clippedControls(window), QStringList());
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("sop-step-chosen")));

    // Typed keys go to the chosen step.
    QTest::keyClicks(form->instructionField(), QStringLiteral(" now"));
    EXPECT_EQ(editor->editor()->selectedStep()->instruction, QStringLiteral("Reconcile account 9 now"));

    // Arrow keys in the list move on without taking the focus from it.
    ASSERT_TRUE(clickAt(steps->viewport(), steps->visualItemRect(steps->item(2)).center()));
    ASSERT_TRUE(waitUntil([&] { return editor->editor()->selectedStepID() == QStringLiteral("step-3"); }));
    steps->setFocus();
    QTest::keyClick(steps, Qt::Key_Down);
    EXPECT_EQ(editor->editor()->selectedStepID(), QStringLiteral("step-4"));
    EXPECT_TRUE(steps->hasFocus());
    EXPECT_TRUE(waitUntil(instructionInView));

    ASSERT_TRUE(clickAt(editor->titleLabel(), editor->titleLabel()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return form->titleField()->hasFocus(); }));
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("sop-document-fields")));
}

TEST_F(ScreenSizeX11Test, TheRecordingBarCoversNoTandrelWindowAndStaysWhereItIsDragged)
{
    // The window as a user leaves it: near the top of the screen, not maximized.
    const QRect area = availableArea();
    window->showNormal();
    const QRect wanted(
        area.left() + area.width() / 10, area.top() + 30, area.width() * 8 / 10, area.height() * 7 / 10);
    // A loaded window manager may answer the launch's own size late: ask again until the size holds.
    const auto settleAtWanted = [&] {
        return waitUntil([&] {
            if (waitUntil([&] { return window->size() == wanted.size(); }, 1000))
                return true;
            window->setGeometry(wanted);
            return false;
        });
    };
    ASSERT_TRUE(settleAtWanted());

    app->shell.trayMenu()->actionTitled(QStringLiteral("Create SOP"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return app->shell.countdown()->isShowing(); }));
    QTest::keyClick(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->shell.coordinator()->isRecording(); }));
    RecordingStatusBar *bar = app->shell.statusBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isShown() && bar->panel()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    RecordingStatusBarView *panel = bar->panel();
    EXPECT_TRUE(area.contains(panel->frameGeometry()));
    // Moved by something other than the user (a window manager placing it its own way):
    // it is still kept off the window when that comes back.
    panel->move(window->frameGeometry().center() - QPoint(panel->width() / 2, panel->height() / 2));
    EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";

    // Brought back during the capture: the bar moves off the window.
    ASSERT_TRUE(clickAt(panel->showButton(), panel->showButton()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    ASSERT_TRUE(settleAtWanted());
    EXPECT_TRUE(waitUntil([&] { return !panel->frameGeometry().intersects(window->frameGeometry()); }))
        << "bar " << panel->x() << "," << panel->y() << " window " << window->frameGeometry().y() << "+"
        << window->frameGeometry().height();
    EXPECT_TRUE(area.contains(panel->frameGeometry()));
    EXPECT_EQ(clippedControls(panel), QStringList());
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("recording-bar")));

    // Dragged by hand, it stays, even when the window then moves under it.
    const QPoint grip = panel->mapToGlobal(QPoint(6, panel->height() / 2));
    const QPoint before = panel->pos();
    // Towards the middle of the screen: the pointer stops at the screen's edge.
    const QPoint offset(panel->x() < area.center().x() ? 60 : -60, panel->y() < area.center().y() ? 40 : -40);
    const QPoint half = grip + offset / 2;
    const QPoint to = grip + offset;
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { "mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1",
                      "mousemove", QString::number(half.x()), QString::number(half.y()), "mousemove",
                      QString::number(to.x()), QString::number(to.y()), "mouseup", "1" }),
        0)
        << "grip " << grip.x() << "," << grip.y() << " to " << to.x() << "," << to.y() << " bar "
        << panel->x() << "," << panel->y();
    ASSERT_TRUE(waitUntil([&] { return panel->pos() == before + offset; }))
        << panel->x() << "," << panel->y();
    const QPoint movedTo = window->pos() + QPoint(0, 20);
    window->move(movedTo);
    ASSERT_TRUE(waitUntil([&] { return window->pos() == movedTo; }));
    EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";
    EXPECT_EQ(panel->pos(), before + offset);

    QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !app->shell.coordinator()->isRecording(); }));
}

// Settings opens from the toolbar inside the screen's available area wherever
// the main window stands, stays above it when the main window is clicked, and
// does so again when opened a second time.
TEST_F(ScreenSizeX11Test, SettingsOpensInsideTheScreenAboveTheMainWindow)
{
    const QRect area = availableArea();
    window->showNormal();
    QToolButton *settingsButton = nullptr;
    for (QToolButton *button : window->findChildren<QToolButton *>()) {
        if (button->defaultAction() && button->defaultAction()->text() == QStringLiteral("Settings"))
            settingsButton = button;
    }
    ASSERT_NE(settingsButton, nullptr);
    // Where a user leaves the main window: high and wide, then low on the screen.
    const QSize lowSize
        = QSize(area.width() * 7 / 10, area.height() * 45 / 100).expandedTo(window->minimumSize());
    const QList<QRect> places { QRect(area.left(), area.top() + 30, area.width() * 85 / 100,
                                    area.height() * 8 / 10),
        QRect(QPoint(area.left() + area.width() / 4, area.bottom() - 20 - lowSize.height()), lowSize) };
    for (const QRect &place : places) {
        // A loaded window manager may answer late: ask again until the size holds.
        ASSERT_TRUE(waitUntil([&] {
            if (waitUntil([&] { return window->size() == place.size(); }, 1000))
                return true;
            window->setGeometry(place);
            return false;
        })) << window->width()
            << "x" << window->height();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        ASSERT_TRUE(clickAt(settingsButton, settingsButton->rect().center()));
        ASSERT_TRUE(waitUntil(
            [&] { return app->shell.settingsWindow() && app->shell.settingsWindow()->isVisible(); }));
        QWidget *settings = app->shell.settingsWindow();
        // Framed by the window manager, and settled where it will stay.
        ASSERT_TRUE(waitUntil([&] { return settings->frameGeometry() != settings->geometry(); }));
        EXPECT_TRUE(
            tandrel::test::stillTrueAfter(300, [&] { return tandrel::test::fitsAvailableScreen(settings); }))
            << "settings at " << settings->frameGeometry().x() << "," << settings->frameGeometry().y() << " "
            << settings->frameGeometry().width() << "x" << settings->frameGeometry().height() << " in "
            << area.width() << "x" << area.height();
        EXPECT_EQ(transientFor(settings), window->winId());
        EXPECT_TRUE(waitUntil([&] { return stackedAbove(settings, window); }));
        EXPECT_TRUE(saveScreenPicture(QStringLiteral("settings-over-main-window")));

        // A click into the main window, where Settings does not cover it.
        const QRect covered = settings->frameGeometry();
        QPoint free;
        for (const QPoint candidate :
            { window->rect().bottomLeft() + QPoint(20, -20), window->rect().bottomRight() + QPoint(-20, -20),
                window->rect().topRight() + QPoint(-20, 60), window->rect().topLeft() + QPoint(20, 60) }) {
            if (!covered.contains(window->mapToGlobal(candidate)))
                free = candidate;
        }
        ASSERT_FALSE(free.isNull());
        ASSERT_TRUE(clickAt(window, free));
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        EXPECT_TRUE(tandrel::test::waitForXServer()) << "the X server's events were handled";
        EXPECT_TRUE(stackedAbove(settings, window)) << "settings fell behind the main window";
        settings->close();
        ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    }
}
