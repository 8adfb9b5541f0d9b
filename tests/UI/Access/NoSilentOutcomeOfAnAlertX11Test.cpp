#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ModalAnswers.h"
#include "Support/TypedKeys.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/UpdateWindowPresenter.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

// A window that comes up to tell the person something (an error, a question)
// is an alert to a screen reader, named by what it says and described by
// the rest, so the reader speaks the message as the window opens; the words
// are never only in labels the keys do not reach.
namespace {

using namespace tandrel::test;

struct Alert
{
    const char *what;
    QString message;
    QString more;
    // Brings it up; may block in its own event loop until it is answered.
    std::function<void(MainWindow *, UpdateWindowPresenter &, const QString &, const QString &)> show;
};

void PrintTo(const Alert &c, std::ostream *out)
{
    *out << c.what;
}

class NoSilentOutcomeOfAnAlertX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Alert>
{
};

TEST_P(NoSilentOutcomeOfAnAlertX11Test, ReadAsAnAlertOfItsMessage)
{
    const Alert &c = GetParam();
    std::optional<AccessibleNode> read;
    QStringList windows;
    ModalAnswers answers([](QWidget *) { return true; },
        [&](QWidget *dialog) {
            const auto tree = readAccessibleTree(QCoreApplication::applicationPid(), 20000);
            for (const AccessibleNode &node : tree.value_or(QList<AccessibleNode>())) {
                if (node.depth != 1)
                    continue;
                windows << node.role + QStringLiteral(" '") + node.name + QLatin1Char('\'');
                if (node.has(QStringLiteral("active")))
                    read = node;
            }
            const QPointer<QWidget> shown = dialog; // closed, it may be deleted
            pressKeys({ QStringLiteral("Escape") });
            EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }, 10000));
        });
    UpdateWindowPresenter presenter;
    bool answered = false;
    c.show(app.window, presenter, c.message, c.more);
    ASSERT_TRUE(waitUntil(
        [&] {
            answered = !answers.answered().isEmpty();
            return answered && QApplication::activeModalWidget() == nullptr;
        },
        30000));
    ASSERT_TRUE(read.has_value()) << "no active window on the bus: " << windows.join(", ").toStdString();
    EXPECT_EQ(read->role, QStringLiteral("alert")) << c.what;
    // What the window says is in what a reader speaks as it opens.
    const QString spoken = read->name + QLatin1Char('\n') + read->description;
    EXPECT_TRUE(spoken.contains(c.message)) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(c.more)) << spoken.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Alerts, NoSilentOutcomeOfAnAlertX11Test,
    ::testing::Values(
        Alert { "Couldn't check for updates", QStringLiteral("Couldn't check for updates"),
            QStringLiteral("The update feed could not be read."),
            [](MainWindow *, UpdateWindowPresenter &presenter, const QString &message, const QString &more) {
                presenter.runAlert(
                    UpdateAlert { message, more, { QStringLiteral("OK") }, {} }, [](int) {}, {});
            } },
        Alert { "You have unsaved changes", QStringLiteral("You have unsaved changes"),
            QStringLiteral("Changes to Refund helper haven't been saved yet."),
            [](MainWindow *window, UpdateWindowPresenter &, const QString &message, const QString &more) {
                UnsavedChangesQuestion::ask(window,
                    { message, more,
                        { QStringLiteral("Save & Continue"), QStringLiteral("Discard Changes"),
                            QStringLiteral("Stay on this skill") } },
                    {});
            } },
        Alert { "a transfer's error", QStringLiteral("Recording transfer"),
            QStringLiteral("The archive could not be written."),
            [](MainWindow *window, UpdateWindowPresenter &, const QString &, const QString &more) {
                window->showTransferError(more, [] {});
            } }),
    [](const ::testing::TestParamInfo<Alert> &info) {
        return std::string(info.index == 0 ? "CouldNotCheckForUpdates"
                : info.index == 1          ? "UnsavedChanges"
                                           : "TransferError");
    });

} // namespace
