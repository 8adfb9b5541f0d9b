#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

// Leaving a screen whose button holds the focus (New Skill, then Ctrl+2): the
// focus must not wander into the sidebar and change the selection on the way,
// and only the new screen is on show.
TEST(ScreenSwitchFocusX11Test, LeavingAScreenThatHoldsTheFocusShowsOnlyTheNextScreen)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(1100, 740));
    LibraryModel *model = app.browser->library();
    app.window->activateWindow();
    ASSERT_TRUE(tandrel::test::waitUntilActive(app.window, 5000));

    app.window->navigateAction(QStringLiteral("Skills Library"))->trigger();
    QPushButton *newSkill = app.browser->skillsHome()->list()->newSkillButton();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return newSkill->isVisible(); }));
    QTest::mouseClick(newSkill, Qt::LeftButton);
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    ASSERT_EQ(model->selection(), LibrarySelection::skill("untitled-skill"));
    // New Skill hands the keys to the new skill's name; they go back to the
    // button, the control this screen is left from.
    newSkill->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    ASSERT_EQ(QApplication::focusWidget(), newSkill);

    QStringList selections;
    QObject::connect(model, &LibraryModel::selectionChanged, [&] {
        selections << (model->selection()
                ? model->selection()->id() + QString::number(int(model->selection()->kind()))
                : QStringLiteral("none"));
    });
    app.window->navigateAction(QStringLiteral("Prompts Library"))->trigger();
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(model->selection(), LibrarySelection::promptsLibrary()) << selections.join(", ").toStdString();
    EXPECT_EQ(selections.size(), 1) << selections.join(", ").toStdString();
    LibraryDetailView *detail = app.browser->detail();
    EXPECT_EQ(detail->currentScreen(), static_cast<QWidget *>(app.browser->promptsHome()));
    auto *stack = detail->findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(stack, nullptr);
    for (int index = 0; index < stack->count(); ++index) {
        QWidget *page = stack->widget(index);
        EXPECT_EQ(page->isVisible(), page == detail->currentScreen()) << page->metaObject()->className();
    }
}
