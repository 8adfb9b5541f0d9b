#include "Core/RecordFile.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AnnouncementsOut.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"

#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

// A button renamed as it is pressed (Edit becoming Preview) keeps the keys,
// and a screen reader cannot speak the new name from the change itself
// (Orca 43 reads nothing from Qt's name-change event): the window's status
// line says the new name. Every button of the screen that is renamed by its
// own press is tried, both ways.
namespace {

using namespace tandrel::test;

class NoSilentOutcomeOfARenameX11Test : public ActiveShellTest
{
};

TEST_F(NoSilentOutcomeOfARenameX11Test, AButtonRenamedUnderTheKeysIsHeardByItsNewName)
{
    const Session brief
        = writeFinishedRecording(QStringLiteral("20261214-093000-1a2b3c4d"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
    RecordFile::writeAtomically(brief.filePath(QStringLiteral("request.md")),
        "# Review Brief\n\nThe coupon field jumps when the total updates.\n");
    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->navigate(LibrarySelection::session(brief.id)); }));
    QWidget *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = app.browser->detail()->currentScreen();
        return screen && screen->isVisible() && screen->isActiveWindow();
    }));
    // Opening it announced nothing still waiting: a press's new name would
    // be heard after it, joined, not at the start of what is said.
    ASSERT_TRUE(announcementsOut());

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") }));
    QStringList renamedAndHeard;
    QStringList silent;
    for (QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !button->isEnabled() || !(button->focusPolicy() & Qt::TabFocus)
            || button->text() != QStringLiteral("Edit"))
            continue;
        for (int press = 0; press < 2; ++press) {
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(waitUntil([&] { return button->hasFocus(); }, 10000));
            ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
            const QString before = button->text();
            ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
            if (!waitUntil([&] { return button->text() != before; }, 5000))
                break;
            const QString now = QString(button->text()).remove(QLatin1Char('&'));
            const bool heard = waitUntil(
                [&] {
                    for (const AccessibleEvent &event : listener.events()) {
                        if (event.detail1 == 1 && event.role == QStringLiteral("notification")
                            && event.name.startsWith(now))
                            return true;
                    }
                    return false;
                },
                10000);
            (heard ? renamedAndHeard : silent) << before + QStringLiteral(" → ") + now;
            EXPECT_TRUE(button->hasFocus()) << "the keys left " << now.toStdString();
        }
    }
    EXPECT_FALSE(renamedAndHeard.isEmpty() && silent.isEmpty()) << "no button was renamed by its press";
    EXPECT_TRUE(silent.isEmpty()) << "renamed, not heard: " << silent.join(", ").toStdString() << "\n"
                                  << listener.describe().toStdString();
}

} // namespace
