#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ModalAnswers.h"
#include "Support/TypedKeys.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/UpdateWindowPresenter.h"
#include "UI/Skills/DeleteQuestion.h"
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
// the rest, so the reader speaks the message as the window opens. A reader
// speaks an alert's name, its labels that label nothing (but one saying the
// name again) and its description: each sentence is in those once.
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
    QStringList labels;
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
            for (const AccessibleNode &node : tree.value_or(QList<AccessibleNode>())) {
                if (read && node.role == QStringLiteral("label")
                    && node.path.startsWith(read->path + QLatin1Char('/')))
                    labels << node.name;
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
    // What the window says is in what a reader speaks as it opens, once.
    QStringList spoken { read->name, read->description };
    for (const QString &label : labels) {
        if (!read->name.contains(label))
            spoken << label;
    }
    const QString heard = spoken.join(QLatin1Char('\n'));
    EXPECT_EQ(heard.count(c.message), 1) << heard.toStdString();
    EXPECT_EQ(heard.count(c.more), 1) << heard.toStdString();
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
        Alert { "Delete a skill", QStringLiteral("Delete Refund helper?"),
            QStringLiteral("Its folder goes to the trash."),
            [](MainWindow *window, UpdateWindowPresenter &, const QString &, const QString &more) {
                DeleteQuestion::ask(
                    window, { QStringLiteral("Skill"), QStringLiteral("Refund helper"), more }, {}, [] {});
            } },
        Alert { "a transfer's error", QStringLiteral("Recording transfer"),
            QStringLiteral("The archive could not be written."),
            [](MainWindow *window, UpdateWindowPresenter &, const QString &, const QString &more) {
                window->showTransferError(more, [] {});
            } }),
    [](const ::testing::TestParamInfo<Alert> &info) {
        switch (info.index) {
        case 0:
            return std::string("CouldNotCheckForUpdates");
        case 1:
            return std::string("UnsavedChanges");
        case 2:
            return std::string("DeleteSkill");
        default:
            return std::string("TransferError");
        }
    });

} // namespace
