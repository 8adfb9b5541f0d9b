#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/DrawnText.h"
#include "Support/LaunchedShell.h"
#include "Support/LoggedLines.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WidgetFit.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Skills/EntryHeaderView.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Text/WrappedMessageLabel.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolTip>
#include <gtest/gtest.h>

// The prompts screen of the running application at the smallest window sizes:
// the list and the editor each lie whole inside the window, side by side
// without overlapping or one above the other; a failed save and a failed New
// Prompt (the prompts folder read-only) say so in red, wrapped inside the
// window, and New Prompt's failure is logged; a collection's name too long
// for the list is cut with "…" and shown whole in its tool tip. Pictures in
// build/screens.
namespace {

using namespace tandrel::test;

QRect inWindow(QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Every visible button, label and field of the screen outside the window.
QStringList outsideTheWindow(QWidget *screen)
{
    QStringList outside;
    const QRect bounds = screen->window()->rect();
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (!widget->isVisible() || widget->width() == 0)
            continue;
        if (!(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget)))
            continue;
        bool scrolled = false;
        for (QWidget *parent = widget->parentWidget(); parent && parent != screen;
             parent = parent->parentWidget())
            scrolled = scrolled || qobject_cast<QScrollArea *>(parent) || qobject_cast<QListWidget *>(parent);
        const QRect box = inWindow(widget);
        // In a scroll area only the sideways direction counts: down is a scroll away.
        const bool past
            = scrolled ? (box.left() < bounds.left() || box.right() > bounds.right()) : !bounds.contains(box);
        if (past) {
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            const auto *label = qobject_cast<QLabel *>(widget);
            outside << QStringLiteral("%1 (%2) at %3,%4 %5x%6")
                           .arg(button ? button->text() : label->text().left(40),
                               QString::fromLatin1(widget->metaObject()->className()))
                           .arg(box.x())
                           .arg(box.y())
                           .arg(box.width())
                           .arg(box.height());
        }
    }
    return outside;
}

void expectWhole(PromptsHomeView *home, const char *when)
{
    SCOPED_TRACE(when);
    QWidget *window = home->window();
    const QRect bounds = window->rect();
    const QRect list = inWindow(home->list());
    const QRect editor = inWindow(home->editor());
    const auto sideways = [&](const QRect &box) { return box.left() >= 0 && box.right() <= bounds.right(); };
    EXPECT_TRUE(sideways(list)) << list.x() << " " << list.width() << " in " << window->width();
    EXPECT_TRUE(sideways(editor)) << editor.x() << " " << editor.width() << " in " << window->width();
    EXPECT_FALSE(list.intersects(editor)) << "the list overlaps the editor";
    EXPECT_GE(editor.width(), home->width() / 2) << "the editor has room for its fields";
    EXPECT_GE(editor.height(), 400) << "the editor has room for its header and fields";
    EXPECT_TRUE(outsideTheWindow(home).isEmpty()) << outsideTheWindow(home).join("; ").toStdString();
    EXPECT_TRUE(clippedControls(window).isEmpty()) << clippedControls(window).join("; ").toStdString();
    // Each control and message, scrolled to as a person would, lies whole in the window.
    QList<QWidget *> parts { home->list()->newPromptButton(), home->list()->filterField(),
        home->editor()->deleteButton(), home->editor()->saveButton(),
        home->editor()->header()->favouriteToggle() };
    for (QLabel *label :
        { static_cast<QLabel *>(home->list()->errorLabel()), home->editor()->header()->saveErrorLabel() }) {
        if (label->isVisible())
            parts << label;
    }
    for (QWidget *part : parts) {
        // Scrolled to at once; the layouts that follow run before the look.
        home->scrollArea()->ensureWidgetVisible(part, 0, 0);
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        const QRect box = inWindow(part);
        EXPECT_TRUE(bounds.contains(box))
            << part->metaObject()->className() << " "
            << part->property("text").toString().left(40).toStdString() << " at " << box.x() << "," << box.y()
            << " " << box.width() << "x" << box.height() << " in " << window->width() << "x"
            << window->height();
        if (auto *label = qobject_cast<QLabel *>(part)) {
            EXPECT_TRUE(labelShowsWhole(label))
                << label->width() << "x" << label->height() << ": " << label->text().left(60).toStdString();
        }
    }
}

// A name wider than the list is drawn cut short with "…", inside the row,
// and the tool tip over it shows it whole.
void expectLongNameElided(QListWidget *list, const QString &name)
{
    QListWidgetItem *row = nullptr;
    for (int index = 0; index < list->count(); ++index) {
        if (list->item(index)->text() == name)
            row = list->item(index);
    }
    ASSERT_NE(row, nullptr) << "no row for the collection";
    list->scrollToItem(row);
    const QRect box = list->visualItemRect(row);
    ASSERT_TRUE(waitUntil([&] { return list->viewport()->rect().contains(box.center()); }, 5000));
    const QList<DrawnTextRun> runs = drawnText(list->viewport()->width(), list->viewport()->height(),
        [&](QPainter &painter) { list->viewport()->render(&painter); });
    QString drawn;
    for (const DrawnTextRun &run : runs) {
        if (run.text.size() > 8 && name.startsWith(run.text.chopped(1)) && box.contains(run.origin.toPoint()))
            drawn = run.text;
    }
    // Where the list is wide enough (the larger windows) it is drawn whole, inside the row.
    EXPECT_LT(QFontMetrics(list->font()).horizontalAdvance(drawn), box.width()) << drawn.toStdString();
    if (drawn == name)
        return;
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("…"))) << "drawn: \"" << drawn.toStdString() << "\"";

    const QPoint over = list->viewport()->mapToGlobal(box.center());
    // Tool tips show in the active window, for a pointer that moved onto the row.
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y()) });
    EXPECT_TRUE(waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == name; }, 10000))
        << "tool tip: \"" << QToolTip::text().toStdString() << "\"";
    QProcess::execute(
        QStringLiteral("xdotool"), { QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
}

class PromptsFitTheSmallestX11Test : public ::testing::TestWithParam<QSize>
{
};

} // namespace

TEST_P(PromptsFitTheSmallestX11Test, PromptsScreenFitsWithAFailedSaveAndAFailedNewPrompt)
{
    const QSize size = GetParam();
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    Prompt prompt = PromptStore::create(QStringLiteral("Review a pull request for security problems first"),
        QStringLiteral("# Review\n\nList every bug first.\n"), std::nullopt, std::nullopt);
    prompt.metadata.tags
        = { "billing", "support", "refunds", "gift-cards", "customer-service", "escalation" };
    // A collection whose name is longer than the list is wide.
    const QString longCollection
        = QStringLiteral("Customer escalations for the enterprise billing, refunds and gift cards team");
    prompt.metadata.collection = longCollection;
    PromptStore::save(prompt);
    PromptLibrary index = PromptStore::loadLibrary();
    index.collections << longCollection;
    PromptStore::saveLibrary(index);

    LaunchedShell app;
    ASSERT_TRUE(app.launch(size.width(), size.height()));
    MainWindow *window = app.window;
    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt(prompt.metadata.slug)));
    PromptsHomeView *home = app.browser->promptsHome();
    PromptEditorView *editor = home->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return window->size() == size; }, 5000))
        << window->width() << "x" << window->height();
    // Laid out for that size: nothing of the screen outside the window any more.
    EXPECT_TRUE(waitUntil(
        [&] { return outsideTheWindow(home).isEmpty() && clippedControls(window).isEmpty(); }, 10000))
        << "the window holds every control whole";
    expectWhole(home, "opened");
    expectLongNameElided(home->list()->list(), longCollection);
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("prompts-%1x%2").arg(size.width()).arg(size.height())));

    ReadOnlyFolder readOnly(PromptStore::promptsRoot());
    ASSERT_TRUE(readOnly.active()) << "the prompts folder could not be made read-only";

    // A save that fails: the error in red on its own line, whole inside the window.
    emit editor->bodyEditor()->textEdited(QStringLiteral("# Review\n\nList every bug first, then style.\n"));
    EXPECT_FALSE(editor->save());
    EXPECT_TRUE(waitUntil([&] { return editor->header()->saveErrorLabel()->isVisible(); }, 10000));
    const QString saveError = editor->header()->saveErrorText();
    EXPECT_TRUE(saveError.startsWith(QStringLiteral("Couldn't save prompt: "))) << saveError.toStdString();
    EXPECT_TRUE(editor->header()->saveErrorLabel()->isVisible());
    expectWhole(home, "after a failed save");
    home->scrollArea()->ensureWidgetVisible(editor->header(), 0, 0);
    EXPECT_TRUE(
        waitUntil([&] { return !editor->header()->saveErrorLabel()->visibleRegion().isEmpty(); }, 5000))
        << "the save error is on the screen";
    EXPECT_TRUE(
        saveScreenPicture(QStringLiteral("prompts-save-error-%1x%2").arg(size.width()).arg(size.height())));

    // New Prompt into the read-only folder: nothing made, the reason shown and logged.
    const QStringList before
        = QDir(PromptStore::promptsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const qsizetype prompts = model->prompts().size();
    LoggedLines log;
    home->list()->newPromptButton()->click();
    EXPECT_TRUE(waitUntil([&] { return home->list()->errorLabel()->isVisible(); }, 10000));
    EXPECT_EQ(QDir(PromptStore::promptsRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(model->prompts().size(), prompts);
    const QString newError = home->list()->errorText();
    EXPECT_TRUE(newError.startsWith(QStringLiteral("Couldn't create prompt: "))) << newError.toStdString();
    EXPECT_TRUE(home->list()->errorLabel()->isVisible());
    EXPECT_EQ(log.matching(QStringLiteral("Couldn't create prompt: ")).size(), 1)
        << log.matching(QStringLiteral("Tandrel")).join("\n").toStdString();
    expectWhole(home, "after a failed New Prompt");
    home->scrollArea()->ensureWidgetVisible(home->list()->errorLabel(), 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !home->list()->errorLabel()->visibleRegion().isEmpty(); }, 5000))
        << "the New Prompt error is on the screen";
    EXPECT_TRUE(
        saveScreenPicture(QStringLiteral("prompts-new-error-%1x%2").arg(size.width()).arg(size.height())));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PromptsFitTheSmallestX11Test,
    ::testing::Values(QSize(720, 480), QSize(800, 600), QSize(1024, 768)),
    [](const ::testing::TestParamInfo<QSize> &info) {
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });
