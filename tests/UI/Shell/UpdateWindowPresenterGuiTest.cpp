#include "UI/Shell/UpdateWindowPresenter.h"

#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

QPushButton *buttonTitled(QWidget *parent, const QString &title)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

TEST(UpdateWindowPresenterGuiTest, ProgressWindowComesForwardOnlyWhenAskedAndResetsTheBar)
{
    UpdateWindowPresenter presenter;
    int pressed = 0;
    presenter.showProgressWindow(
        QStringLiteral("Downloading update…"), QStringLiteral("Cancel"), [&] { ++pressed; }, false);
    ASSERT_TRUE(presenter.hasProgressWindow());
    EXPECT_FALSE(presenter.progressWindow()->isVisible());
    EXPECT_EQ(presenter.progressWindow()->windowTitle(), QStringLiteral("Tandrel Update"));
    presenter.setProgressValue(0.5);
    EXPECT_EQ(presenter.progressBar()->maximum(), 1000);
    EXPECT_EQ(presenter.progressBar()->value(), 500);
    presenter.progressButton()->click();
    EXPECT_EQ(pressed, 1);

    presenter.showProgressWindow(QStringLiteral("Verifying and preparing update…"), std::nullopt, {}, true);
    EXPECT_TRUE(presenter.progressWindow()->isVisible());
    EXPECT_EQ(presenter.progressBar()->maximum(), 0); // indeterminate again
    EXPECT_FALSE(presenter.progressButton()->isVisible());
    presenter.closeProgressWindow();
    EXPECT_FALSE(presenter.hasProgressWindow());
}

TEST(UpdateWindowPresenterGuiTest, AlertAnswersWithTheButtonIndexAndAbortingAnswersNothing)
{
    UpdateWindowPresenter presenter;
    std::vector<int> answers;
    int accessory = 0;
    presenter.runAlert(
        UpdateAlert { QStringLiteral("Tandrel 2.0 is available"), QStringLiteral("Install?"),
            { QStringLiteral("Install Update"), QStringLiteral("Remind Me Later") },
            QStringLiteral("What's New") },
        [&](int index) { answers.push_back(index); }, [&] { ++accessory; });
    ASSERT_TRUE(presenter.isAlertRunning());
    QDialog *dialog = presenter.alertDialog();
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    buttonTitled(dialog, QStringLiteral("What's New"))->click();
    EXPECT_EQ(accessory, 1);
    EXPECT_TRUE(presenter.isAlertRunning());
    buttonTitled(dialog, QStringLiteral("Remind Me Later"))->click();
    EXPECT_EQ(answers, std::vector<int> { 1 });
    EXPECT_FALSE(presenter.isAlertRunning());

    presenter.runAlert(
        UpdateAlert { QStringLiteral("No update available"), QString(), { QStringLiteral("OK") }, {} },
        [&](int index) { answers.push_back(index); }, {});
    presenter.abortAlert();
    EXPECT_FALSE(presenter.isAlertRunning());
    EXPECT_EQ(answers.size(), 1u);
}

} // namespace
