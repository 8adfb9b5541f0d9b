#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"

#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

// Return on a push button does what Space does, in every window that is not
// a dialog (where Qt leaves Return to a default button that is not there).
// The walk finds the buttons itself: in each such window, on each page of
// each of its tab sets, every button that by its look opens a window ("…")
// is given Return; the window must open, and Escape brings the keys back.
namespace {

using namespace tandrel::test;

class KeysCloseAndLandReturnPressesX11Test : public ActiveShellTest
{
protected:
    // The window a button opened, once one other than `from` is active.
    static QWidget *openedFrom(QWidget *from)
    {
        QWidget *active = QApplication::activeModalWidget();
        if (!active)
            active = QApplication::activeWindow();
        return active && active != from ? active : nullptr;
    }

    // Gives Return to each button of `window` that opens a window; the faults, one line each.
    QStringList pressEach(QWidget *window, const QString &where)
    {
        QStringList faults;
        QList<QPointer<QPushButton>> buttons;
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            const QString text = button->text().trimmed();
            if (button->isVisible() && button->isEnabled() && !button->isCheckable() && button->window() == window
                && (text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."))))
                buttons.append(button);
        }
        for (const QPointer<QPushButton> &button : std::as_const(buttons)) {
            if (!button || !button->isVisible())
                continue;
            const QString name = where + QStringLiteral(" › ") + button->text();
            walked << name;
            button->setFocus(Qt::TabFocusReason);
            if (!waitUntil([&] { return button && button->hasFocus() && window->isActiveWindow(); }, 10000)) {
                faults << name + QStringLiteral(": the button never held the keys");
                continue;
            }
            // A window opened by exec() turns its own event loop: it is answered from a timer.
            QPointer<QWidget> opened;
            bool escaped = false;
            QTimer answer;
            answer.setInterval(50);
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (escaped || !(opened = openedFrom(window)))
                    return;
                escaped = true;
                pressKeys({ QStringLiteral("Escape") });
            });
            answer.start();
            if (!pressKeys({ QStringLiteral("Return") })) {
                faults << name + QStringLiteral(": xdotool failed");
                continue;
            }
            if (!waitUntil([&] { return escaped; }, 10000)) {
                faults << name + QStringLiteral(": Return opened nothing");
                continue;
            }
            if (!waitUntil([&] { return (!opened || !opened->isVisible()) && window->isActiveWindow(); }, 10000)) {
                faults << name + QStringLiteral(": Escape left the opened window up");
                if (opened)
                    opened->close();
            }
        }
        return faults;
    }

    // Each page of each tab set in `window` in turn, then the buttons shown there.
    QStringList pressEveryPage(QWidget *window, const QString &where)
    {
        QStringList faults = pressEach(window, where);
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
            if (!tabs->isVisible() || tabs->window() != window)
                continue;
            for (int index = 0; index < tabs->count(); ++index) {
                tabs->setCurrentIndex(index);
                if (!waitUntil([&] { return tabs->widget(index) && tabs->widget(index)->isVisible(); }, 10000))
                    continue;
                faults << pressEach(window, where + QStringLiteral(" › ") + tabs->tabText(index));
            }
        }
        return faults;
    }

    QStringList walked;
};

TEST_F(KeysCloseAndLandReturnPressesX11Test, ReturnPressesTheButtonInEveryWindowThatIsNoDialog)
{
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+comma") }));
    ASSERT_TRUE(waitUntil(
        [&] { return app.shell.settingsWindow() && app.shell.settingsWindow()->isActiveWindow(); }, 10000));

    QStringList faults;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QDialog *>(window))
            continue;
        window->activateWindow();
        if (!waitUntil([&] { return window->isActiveWindow(); }, 10000)) {
            faults << window->windowTitle() + QStringLiteral(": never active");
            continue;
        }
        faults << pressEveryPage(window, window->windowTitle());
    }
    // A walk that met no button found nothing to check, not nothing wrong.
    EXPECT_TRUE(walked.join(QLatin1Char('\n')).contains(QStringLiteral("Choose Folder")))
        << walked.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

} // namespace
