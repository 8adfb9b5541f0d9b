#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

// The skills and prompts screens of the running application from a small
// laptop's window up to a full-HD one: nothing scrolls sideways and every
// button and field of the editor lies inside it. Pictures in build/screens.
namespace {

using tandrel::test::waitUntil;

const QStringList manyTags { "billing", "support", "refunds", "gift-cards", "customer-service",
    "escalation" };

void saveSkill()
{
    Skill skill;
    skill.metadata.slug = QStringLiteral("refund-helper");
    skill.metadata.name
        = QStringLiteral("Refund an order placed with a gift card through the support console");
    skill.metadata.description = QStringLiteral("Walks through a refund to the original payment method.");
    skill.metadata.collection = QStringLiteral("Customer support playbooks");
    skill.metadata.tags = manyTags;
    skill.body = QStringLiteral("---\nname: refund-helper\n---\n\n# Refund helper\n\n1. Open the order.\n");
    SkillStore::save(skill);
    QDir().mkpath(SkillStore::skillFolder("refund-helper") + "/references");
}

QString picturePath(const QString &name, QSize size)
{
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
}

// No sideways scroll bar anywhere below root, and every visible button and
// line field inside root's width.
void expectFitsSideways(QWidget *root)
{
    for (QScrollBar *bar : root->findChildren<QScrollBar *>()) {
        if (bar->orientation() == Qt::Horizontal && bar->parentWidget()
            && qobject_cast<QScrollArea *>(bar->parentWidget()->parentWidget())) {
            EXPECT_FALSE(bar->isVisible()) << "sideways scrolling in " << root->metaObject()->className();
        }
    }
    const auto inside = [root](QWidget *widget) {
        if (!widget->isVisible() || widget->width() == 0)
            return;
        const QRect box(widget->mapTo(root, QPoint(0, 0)), widget->size());
        EXPECT_GE(box.left(), 0) << widget->metaObject()->className() << " "
                                 << widget->objectName().toStdString();
        EXPECT_LE(box.right(), root->width()) << widget->metaObject()->className() << " \""
                                              << widget->property("text").toString().toStdString() << "\"";
    };
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        inside(button);
    for (QLineEdit *field : root->findChildren<QLineEdit *>())
        inside(field);
}

class SkillsScreensFitX11Test : public ::testing::TestWithParam<QSize>
{
};

} // namespace

TEST_P(SkillsScreensFitX11Test, SkillAndPromptEditorsFitWithoutSidewaysScrolling)
{
    const QSize size = GetParam();
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    saveSkill();
    Prompt prompt = PromptStore::create(QStringLiteral("Review a pull request for security problems first"),
        QStringLiteral("# Review\n\nList every bug first.\n"), std::nullopt, std::nullopt);
    prompt.metadata.tags = manyTags;
    PromptStore::save(prompt);

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(size.width(), size.height()));
    MainWindow *window = app.window;
    window->resize(size);
    LibraryModel *model = app.browser->library();
    model->reload();

    ASSERT_TRUE(model->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *skillEditor = app.browser->skillsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return skillEditor->isVisible(); }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    expectFitsSideways(skillEditor);
    EXPECT_TRUE(window->grab().save(picturePath(QStringLiteral("skill-editor"), size)));

    ASSERT_TRUE(model->navigate(LibrarySelection::prompt(prompt.metadata.slug)));
    PromptEditorView *promptEditor = app.browser->promptsHome()->editor();
    ASSERT_TRUE(waitUntil([&] { return promptEditor->isVisible(); }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    expectFitsSideways(promptEditor);
    EXPECT_TRUE(window->grab().save(picturePath(QStringLiteral("prompt-editor"), size)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, SkillsScreensFitX11Test,
    ::testing::Values(
        QSize(720, 480), QSize(1024, 768), QSize(1100, 768), QSize(1366, 768), QSize(1920, 1080)),
    [](const ::testing::TestParamInfo<QSize> &info) {
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });
