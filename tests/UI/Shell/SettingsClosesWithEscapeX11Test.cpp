#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Every window but the main one closes with Escape and Ctrl+W: Settings
// (opened with Ctrl+,) and the sheets; the web companion leaves Escape to its
// page, a terminal window hands both keys to its program, and the main window
// stays.
namespace {

using namespace tandrel::test;

class SettingsClosesWithEscapeX11Test : public ActiveShellTest
{
};

TEST_F(SettingsClosesWithEscapeX11Test, SettingsClosesWithEscapeAndWithCtrlW)
{
    // Straight after opening, and with the focus moved onto a control inside.
    for (const QStringList &keys : { QStringList { "Escape" }, QStringList { "ctrl+w" },
             QStringList { "Tab", "Tab", "Escape" }, QStringList { "Tab", "ctrl+w" } }) {
        const std::string name = keys.join(' ').toStdString();
        ASSERT_TRUE(pressKeys({ "ctrl+comma" })) << name;
        ASSERT_TRUE(waitUntil(
            [&] { return app.shell.settingsWindow() && app.shell.settingsWindow()->isActiveWindow(); },
            10000))
            << name;
        ASSERT_TRUE(pressKeys(keys));
        EXPECT_TRUE(waitUntil([&] { return !app.shell.settingsWindow()->isVisible(); }, 5000)) << name;
        EXPECT_TRUE(waitUntil([&] { return app.window->isActiveWindow(); }, 5000)) << name;
    }
    // The main window itself stays.
    ASSERT_TRUE(pressKeys({ "Escape", "ctrl+w" }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(app.window->isVisible());
}

TEST_F(SettingsClosesWithEscapeX11Test, ASheetClosesWithCtrlWAsWithEscape)
{
    SkillsListView *list = app.browser->skillsHome()->list();
    ASSERT_TRUE(app.browser->library()->navigate(LibrarySelection::skillsLibrary()));
    for (const char *key : { "Escape", "ctrl+w" }) {
        ASSERT_TRUE(waitUntil([&] { return list->newCollectionButton()->isVisible(); }, 10000));
        list->newCollectionButton()->click();
        QPointer<QDialog> sheet;
        ASSERT_TRUE(waitUntil(
            [&] {
                sheet = qobject_cast<QDialog *>(QApplication::activeWindow());
                return sheet != nullptr;
            },
            10000))
            << key;
        // With a name in it, Return would make the collection: the key answers as Cancel does.
        int answer = -1;
        QObject::connect(sheet, &QDialog::finished, sheet, [&](int result) { answer = result; });
        auto *name = sheet->findChild<QLineEdit *>();
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("Never made"));
        ASSERT_TRUE(pressKeys({ key }));
        EXPECT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }, 5000)) << key;
        EXPECT_EQ(answer, QDialog::Rejected) << key;
    }
}

// Escape belongs to the page (its menus and dialogs close with it); Ctrl+W
// closes the window, as it closes a browser's tab.
TEST_F(SettingsClosesWithEscapeX11Test, TheWebCompanionClosesWithCtrlW)
{
    app.window->webCompanionAction()->trigger();
    ASSERT_TRUE(waitUntil(
        [&] { return app.shell.webCompanionWindow() && app.shell.webCompanionWindow()->isActiveWindow(); },
        30000));
    QWidget *companion = app.shell.webCompanionWindow();
    ASSERT_TRUE(pressKeys({ "ctrl+l", "Escape", "Escape" }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(companion->isVisible());
    ASSERT_TRUE(pressKeys({ "ctrl+w" }));
    EXPECT_TRUE(waitUntil([&] { return !companion->isVisible(); }, 5000));
}

TEST_F(SettingsClosesWithEscapeX11Test, ATerminalWindowKeepsBothKeysForItsProgram)
{
    QTemporaryDir folder;
    const QString script = folder.filePath("start.command");
    const QString keysSeen = folder.filePath("keys");
    const QString ready = folder.filePath("ready");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Reads raw bytes until it has seen Escape and Ctrl+W.
    // clock: then runs until the terminal ends it
    file.write(QStringLiteral("#!/bin/sh\nstty raw -echo\n: > '%2'\nhead -c 2 > '%1'\nsleep 30\n")
                   .arg(keysSeen, ready)
                   .toUtf8());
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    EmbeddedTerminalWindow *terminal = EmbeddedTerminalWindow::present(script, "Interview", std::nullopt);
    ASSERT_TRUE(tandrel::test::waitUntilActive(terminal, 10000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }, 20000));
    ASSERT_TRUE(pressKeys({ "Escape", "ctrl+w" }));
    EXPECT_TRUE(waitUntil(
        [&] {
            QFile seen(keysSeen);
            return seen.open(QIODevice::ReadOnly) && seen.readAll() == QByteArray("\x1b\x17", 2);
        },
        10000));
    EXPECT_TRUE(terminal->isVisible());
    terminal->close();
}

} // namespace
