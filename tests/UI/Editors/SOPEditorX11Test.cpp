#include "Core/RecordFile.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPEditorModel.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/CompletedRecording.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/PointerClick.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <iostream>

namespace {

using tandrel::test::waitUntil;

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

Session writeSOPSession(const QString &id)
{
    SOPDocument document = tandrel::test::sopWithSteps(QStringLiteral("Refund an order"),
        { QStringLiteral("Click button 1"), QStringLiteral("Click button 2"),
            QStringLiteral("Click button 3") });
    for (qsizetype index = 0; index < document.steps.size(); ++index)
        document.steps[index].timecode = (index + 1) * 4.0;
    return tandrel::test::writeSOPRecording(id, document);
}

// Answers Tandrel's modal message boxes with the first listed button they carry.
class DialogAnswerer
{
public:
    explicit DialogAnswerer(QStringList buttons)
        : m_buttons(std::move(buttons))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (const QString &wanted : m_buttons) {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == wanted) {
                        answered.append(box->text() + QStringLiteral(" -> ") + wanted);
                        button->click();
                        return;
                    }
                }
            }
        });
        m_timer.start(100);
    }

    QStringList answered;

private:
    QStringList m_buttons;
    QTimer m_timer;
};

// The running application: a finished SOP capture handed to the library
// opens in the editor, typing into it reaches sop.json and sop.md, and
// quitting while sop.json cannot be written keeps a recovery copy that the
// next opening offers to restore.
TEST(SOPEditorX11Test, AHandedOverSOPOpensInTheEditorAndEditsReachTheFiles)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    const Session session = writeSOPSession(QStringLiteral("20261212-201500-5a6b7c8d"));

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1280, 800));
    TandrelShell &shell = app.shell;
    LibraryBrowser *browser = app.browser;
    MainWindow *window = app.window;

    ASSERT_TRUE(shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *editor = qobject_cast<SOPDetailView *>(browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->session().id, session.id);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && window->isActiveWindow(); }, 30000)
        || editor->isVisible());
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";

    // Real keys into the title field.
    QLineEdit *title = editor->editForm()->titleField();
    ASSERT_TRUE(tandrel::test::clickWithPointer(title));
    ASSERT_TRUE(waitUntil([&] { return title->hasFocus(); }, 10000));
    xdotool({ QStringLiteral("key"), QStringLiteral("End") });
    xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" v2") });
    ASSERT_TRUE(waitUntil(
        [&] { return editor->editor()->document()->title == QStringLiteral("Refund an order v2"); }));
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto json = RecordFile::read(session.filePath(QStringLiteral("sop.json")));
            const auto markdown = RecordFile::read(session.filePath(QStringLiteral("sop.md")));
            return json && json->contains("Refund an order v2") && markdown
                && markdown->contains("Refund an order v2");
        },
        10000));
    // The goal is about half a second; the log shows it, the test does not time it.
    std::cout << "sop.json and sop.md saved " << sinceLastKey.elapsed() << " ms after the last key"
              << std::endl;

    // sop.json becomes unwritable (a folder in its place), then another edit.
    const QString json = session.filePath(QStringLiteral("sop.json"));
    ASSERT_TRUE(QFile::rename(json, json + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(json));
    DialogAnswerer answers(
        { QStringLiteral("Keep for Later"), QStringLiteral("Keep Recovery Copy and Continue") });
    xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral(" x") });
    ASSERT_TRUE(waitUntil([&] { return editor->editor()->saveStatus().isError(); }));
    const QString recoveryFile = SOPRecoveryStore::atStorageRoot().fileURL(session.id);
    EXPECT_TRUE(QFile::exists(recoveryFile));

    // Quitting is not refused forever: the edits are safe in the copy.
    EXPECT_TRUE(shell.applicationShouldTerminate()) << answers.answered.join('\n').toStdString();
    EXPECT_TRUE(answers.answered.join('\n').contains(QStringLiteral("Keep Recovery Copy and Continue")))
        << answers.answered.join('\n').toStdString();
    const auto kept = SOPRecoveryStore::atStorageRoot().readEnvelope(session.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->document.title, QStringLiteral("Refund an order v2 x"));

    // The next opening offers the kept edits.
    ASSERT_TRUE(QDir().rmdir(json));
    ASSERT_TRUE(QFile::rename(json + QStringLiteral(".kept"), json));
    SOPEditorModel reopened(session, SOPRecoveryStore::atStorageRoot());
    ASSERT_TRUE(reopened.pendingRecovery());
    EXPECT_EQ(reopened.pendingRecovery()->document.title, QStringLiteral("Refund an order v2 x"));
    EXPECT_EQ(reopened.document()->title, QStringLiteral("Refund an order v2"));
}

} // namespace
