#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleText.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "Support/WidgetFit.h"
#include "UI/Access/TreeRows.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Terminal/EmbeddedTerminalController.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <QAction>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

// What a screen reader reads, from the accessibility bus, of the widgets
// that draw their own content: the interview terminal's output as text with
// a caret and a name, its session line without markup; the skills list as a
// tree whose sections say their count and whether they are open; the
// prompts list's scopes with the counts shown beside them.
namespace {

using namespace tandrel::test;

class ReadableWidgetsX11Test : public ActiveShellTest
{
protected:
    QList<AccessibleNode> tree()
    {
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        const auto nodes = readAccessibleTree(QCoreApplication::applicationPid());
        EXPECT_TRUE(nodes) << "not on the accessibility bus";
        return nodes.value_or(QList<AccessibleNode>());
    }

    // The first showing element with that role whose name starts with `name`.
    std::optional<AccessibleNode> find(const QString &role, const QString &name)
    {
        for (const AccessibleNode &node : tree()) {
            if (node.role == role && node.name.startsWith(name))
                return node;
        }
        return std::nullopt;
    }

    // Waits until the element with the focus, as the bus says, is that one.
    bool focusedIs(const QString &role, const QString &name, QString *seen)
    {
        return waitUntil(
            [&] {
                for (const AccessibleNode &node : tree()) {
                    if (node.has(QStringLiteral("focused"))) {
                        *seen = node.role + QStringLiteral(":") + node.name;
                        if (node.role == role && node.name == name)
                            return true;
                    }
                }
                return false;
            },
            15000);
    }

    // Two loose skills, one closed section; the keys reach the tree as a
    // keyboard user's do.
    void tabIntoTheSkillsTree()
    {
        for (const char *slug : { "refund-helper", "invoice-helper" }) {
            Skill skill;
            skill.metadata.slug = QString::fromLatin1(slug);
            skill.metadata.name = QString::fromLatin1(slug);
            skill.body = QStringLiteral("---\nname: %1\n---\n\n# Helper\n").arg(QString::fromLatin1(slug));
            SkillStore::save(skill);
        }
        app.browser->library()->reload();
        // As a keyboard user reaches it: Ctrl+1 into the screen, then Tab to the tree.
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+1") }));
        list = app.browser->skillsHome()->list()->listView();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 1; }, 15000))
            << "a single closed section holds the two skills";
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *focus = QApplication::focusWidget();
                return focus && app.browser->skillsHome()->isAncestorOf(focus);
            },
            10000))
            << "Ctrl+1 left the focus outside the skills screen";
        for (int tab = 0; tab < 12 && !list->hasFocus(); ++tab) {
            QWidget *before = QApplication::focusWidget();
            ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 3000))
                << "Tab moved the focus";
        }
        ASSERT_TRUE(list->hasFocus()) << "Tab never reached the skills tree";
    }

    QListView *list = nullptr;
};

TEST_F(ReadableWidgetsX11Test, TheInterviewTerminalIsNamedAndItsOutputReadAsText)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("start.command"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // What the interview prints where the tool is missing, then the tool's wait.
    // clock: the tool runs until the terminal ends it
    file.write(
        "echo \"claude CLI not found on PATH. Install it, then retry.\"\necho second line\nsleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A recording's name is any text: a reader hears it as written.
    const QString session = QStringLiteral("Refund & returns <2 days>");
    EmbeddedTerminalWindow *window
        = EmbeddedTerminalWindow::present(script, QStringLiteral("Claude Interview"), session);
    ASSERT_TRUE(waitUntil(
        [&] {
            return window->isActiveWindow()
                && window->controller()->terminalView()->screenText().contains(QStringLiteral("second line"));
        },
        20000));

    std::optional<AccessibleText> terminal;
    ASSERT_TRUE(waitUntil(
        [&] {
            EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
            const auto terminals = readAccessibleTerminals(QCoreApplication::applicationPid());
            if (terminals && !terminals->isEmpty())
                terminal = terminals->first();
            return terminal && terminal->text.contains(QStringLiteral("second line"));
        },
        20000))
        << (terminal ? terminal->path.toStdString() : "no element of role terminal");
    EXPECT_EQ(terminal->name.toStdString(), "Claude Interview terminal");
    const QStringList lines = terminal->text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << terminal->text.toStdString();
    EXPECT_EQ(lines.at(0).toStdString(), "claude CLI not found on PATH. Install it, then retry.");
    EXPECT_EQ(lines.at(1).toStdString(), "second line");
    // The caret is where the cursor waits: the start of the line below the output.
    EXPECT_EQ(terminal->caret, terminal->text.size()) << terminal->text.toStdString();
    // And it has the keyboard, as the bus says.
    const std::optional<AccessibleNode> focusedTerminal = find(QStringLiteral("terminal"), {});
    ASSERT_TRUE(focusedTerminal);
    EXPECT_TRUE(focusedTerminal->has(QStringLiteral("focused")))
        << focusedTerminal->states.join(',').toStdString();

    const auto nodes = tree();
    bool sessionHeard = false;
    QStringList labels;
    for (const AccessibleNode &node : nodes) {
        // In the terminal's window, which reads as a window, named.
        if (node.path.section(QLatin1Char('/'), 1, 1) != QStringLiteral("frame:Claude Interview")
            || node.role != QStringLiteral("label"))
            continue;
        labels << node.name + QStringLiteral(" [") + node.description + QStringLiteral("]");
        if (node.name == session)
            sessionHeard = node.description == session;
    }
    EXPECT_TRUE(sessionHeard) << "the session label, named and described by the recording's name as written; "
                                 "labels: "
                              << labels.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(unnamedElements(nodes).isEmpty()) << unnamedElements(nodes).join('\n').toStdString();
    window->close();
}

TEST_F(ReadableWidgetsX11Test, TheSkillsListIsATreeWhoseSectionsSayTheirCountAndState)
{
    ASSERT_NO_FATAL_FAILURE(tabIntoTheSkillsTree());

    // Qt's bridge gives a tree's rows the role table cell, as it does the
    // library's own tree: the tree around them and their states say the rest.
    const QString treeRow = QStringLiteral("table cell");
    QString seen;
    ASSERT_TRUE(focusedIs(treeRow, QStringLiteral("Loose Skills, 2 skills"), &seen))
        << seen.toStdString() << "; the skills list on the bus: " << [&] {
               QStringList rows;
               for (const AccessibleNode &node : tree()) {
                   if (node.path.contains(QStringLiteral("Skills")) && node.depth > 3)
                       rows << node.path + QStringLiteral(" ") + node.states.join(QLatin1Char(','));
               }
               return rows.join(QLatin1Char('\n')).toStdString();
           }();
    const std::optional<AccessibleNode> section = find(treeRow, QStringLiteral("Loose Skills"));
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->path.contains(QStringLiteral("/tree:Skills/"))) << section->path.toStdString();
    for (const char *state : { "expandable", "collapsed" })
        EXPECT_TRUE(section->has(QString::fromLatin1(state)))
            << state << ": " << section->states.join(',').toStdString();

    // Down, as a person tries first, goes into the section: no Right to guess.
    ASSERT_TRUE(pressKeys({ QStringLiteral("Down") }));
    EXPECT_TRUE(focusedIs(treeRow, QStringLiteral("invoice-helper"), &seen)) << seen.toStdString();
    const std::optional<AccessibleNode> opened = find(treeRow, QStringLiteral("Loose Skills"));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->has(QStringLiteral("expanded"))) << opened->states.join(',').toStdString();
    saveScreenPicture(QStringLiteral("skills-tree-open"));
}

// Left and Right as in any tree: Left on a closed row or a leaf goes to the
// row it belongs under, Right on an open row to its first child; the keys
// move and the bus says where they landed.
TEST_F(ReadableWidgetsX11Test, LeftGoesToTheParentAndRightIntoAnOpenRow)
{
    ASSERT_NO_FATAL_FAILURE(tabIntoTheSkillsTree());
    const QString treeRow = QStringLiteral("table cell");
    struct Step
    {
        const char *key;
        QString lands;
        // The row that must be open (or closed) after the key, if any.
        QString open;
        bool isOpen = true;
    };
    const Step steps[] = {
        { "Down", QStringLiteral("invoice-helper"), QStringLiteral("Loose Skills") },
        { "Left", QStringLiteral("Loose Skills, 2 skills"), QStringLiteral("Loose Skills") },
        { "Right", QStringLiteral("invoice-helper"), QStringLiteral("Loose Skills") },
        { "Right", QStringLiteral("invoice-helper"), QStringLiteral("invoice-helper") },
        { "Right", QStringLiteral("SKILL.md"), QStringLiteral("invoice-helper") },
        { "Left", QStringLiteral("invoice-helper"), QStringLiteral("invoice-helper") },
        { "Left", QStringLiteral("invoice-helper"), QStringLiteral("invoice-helper"), false },
        { "Down", QStringLiteral("refund-helper"), {} },
        { "Left", QStringLiteral("Loose Skills, 2 skills"), QStringLiteral("Loose Skills") },
        { "Left", QStringLiteral("Loose Skills, 2 skills"), QStringLiteral("Loose Skills"), false },
    };
    // Whether the row named `name` is open, as the list's model tells it.
    const auto openHere = [&](const QString &name) -> std::optional<bool> {
        QAbstractItemModel *model = list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(Qt::AccessibleTextRole).toString().startsWith(name))
                return index.data(TreeRows::expandedRole).toBool();
        }
        return std::nullopt;
    };
    // Where the focus moves, the bus tells it as Orca hears it; where a row
    // opens or shuts, or the focus stays, the bus is read (a reading costs
    // seconds under load, so only there).
    AccessibleEventListener focusMoves;
    ASSERT_TRUE(focusMoves.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    QString before = list->currentIndex().data(Qt::AccessibleTextRole).toString();
    std::optional<bool> openBefore;
    for (const Step &step : steps) {
        if (!step.open.isEmpty())
            openBefore = openHere(step.open);
        focusMoves.clear();
        ASSERT_TRUE(pressKeys({ QString::fromLatin1(step.key) }));
        // The key handled first, here, where looking costs nothing.
        ASSERT_TRUE(waitUntil(
            [&] {
                return list->currentIndex().data(Qt::AccessibleTextRole).toString() == step.lands
                    && (step.open.isEmpty() || openHere(step.open) == step.isOpen);
            },
            15000))
            << step.key << " should land on " << step.lands.toStdString() << ", it is on "
            << list->currentIndex().data(Qt::AccessibleTextRole).toString().toStdString();
        const bool focusMoved = step.lands != before;
        before = step.lands;
        if (focusMoved) {
            EXPECT_TRUE(waitUntil(
                [&] {
                    for (const AccessibleEvent &event : focusMoves.events()) {
                        if (event.detail1 == 1 && event.role == treeRow && event.name == step.lands)
                            return true;
                    }
                    return false;
                },
                15000))
                << step.key << " landed on " << step.lands.toStdString() << " unheard; the bus told:\n"
                << focusMoves.describe().toStdString();
        }
        const bool openChanged = !step.open.isEmpty() && openBefore != step.isOpen;
        if (focusMoved && !openChanged)
            continue;
        const QString state = QString::fromLatin1(step.isOpen ? "expanded" : "collapsed");
        QString seen;
        EXPECT_TRUE(waitUntil(
            [&] {
                seen.clear();
                bool focusThere = false;
                bool stateThere = step.open.isEmpty();
                for (const AccessibleNode &node : tree()) {
                    if (node.role != treeRow)
                        continue;
                    if (node.has(QStringLiteral("focused"))) {
                        seen += QStringLiteral(" focused:") + node.name;
                        focusThere = focusThere || node.name == step.lands;
                    }
                    if (!step.open.isEmpty() && node.name.startsWith(step.open)) {
                        seen += QStringLiteral(" ") + node.name + QStringLiteral(":") + node.states.join(',');
                        stateThere = node.has(state);
                    }
                }
                return focusThere && stateThere;
            },
            15000))
            << step.key << " should land on " << step.lands.toStdString() << " with " << step.open.toStdString()
            << " " << state.toStdString() << "; the bus says" << seen.toStdString();
    }
}

TEST_F(ReadableWidgetsX11Test, ThePromptScopesSayTheCountsShown)
{
    Prompt favourite = PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    favourite.metadata.isFavourite = true;
    PromptStore::save(favourite);
    PromptStore::create(
        QStringLiteral("Release notes"), QStringLiteral("# Notes\n"), std::nullopt, std::nullopt);
    app.browser->library()->reload();
    app.window->navigateAction(QStringLiteral("Prompts Library"))->trigger();
    QListWidget *list = app.browser->promptsHome()->list()->list();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->count() > 3; }, 15000));

    QStringList items;
    for (const AccessibleNode &node : tree()) {
        if (node.role == QStringLiteral("list item") && node.path.contains(QStringLiteral("/list:Prompts/")))
            items << node.name;
    }
    EXPECT_TRUE(items.contains(QStringLiteral("All Prompts, 2 prompts"))) << items.join(" | ").toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Favourites, 1 prompt"))) << items.join(" | ").toStdString();
}

// Every choice field in Settings, on every page, is heard by what it sets:
// a combo box labelled by the label beside it (not only by the choice shown
// in it), a spin box by its own name; no two fields for one thing; no two
// choices of a group with one description.
TEST_F(ReadableWidgetsX11Test, SettingsFieldsAreNamedByTheirLabelsEachItsOwn)
{
    app.shell.openSettings();
    TandrelSettingsView *settings = app.shell.settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }, 10000));
    auto *tabs = settings->findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    const auto nameOf = [](QWidget *widget, QAccessible::Text text = QAccessible::Name) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(text) : QString();
    };
    QStringList wrong;
    QHash<QString, QString> fieldNames;
    int fields = 0;
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        ASSERT_TRUE(waitUntil([&] { return tabs->currentWidget()->isVisible(); }, 10000));
        const QString where = tabs->tabText(page) + QStringLiteral(": ");
        // What a reader says a field is for: a spin box by its name, a combo box
        // (whose name is the choice shown, as Qt has it on Linux) by the label
        // it is labelled by.
        const auto purposeOf = [&](QWidget *field) {
            if (!qobject_cast<QComboBox *>(field))
                return nameOf(field);
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
            const auto labels = accessible ? accessible->relations(QAccessible::Label)
                                           : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
            return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
        };
        for (QWidget *field : tabs->currentWidget()->findChildren<QWidget *>()) {
            if (!qobject_cast<QComboBox *>(field) && !qobject_cast<QAbstractSpinBox *>(field))
                continue;
            ++fields;
            const QString purpose = purposeOf(field);
            if (purpose.isEmpty())
                wrong << where + QString::fromLatin1(field->metaObject()->className())
                        + QStringLiteral(" showing '") + nameOf(field) + QStringLiteral("' has no label");
            else if (fieldNames.contains(purpose))
                wrong << where + QStringLiteral("two fields for '") + purpose + QLatin1Char('\'');
            fieldNames.insert(purpose, where);
        }
        // The choices of one group (Light, Dark, System) each say what they do.
        QHash<QString, QString> descriptions;
        for (QAbstractButton *choice : tabs->currentWidget()->findChildren<QAbstractButton *>()) {
            if (!choice->autoExclusive() || nameOf(choice, QAccessible::Description).isEmpty())
                continue;
            const QString description = nameOf(choice, QAccessible::Description);
            if (descriptions.contains(description))
                wrong << where + nameOf(choice) + QStringLiteral(" has the description of ")
                        + descriptions.value(description) + QStringLiteral(": ") + description;
            descriptions.insert(description, nameOf(choice));
        }
    }
    EXPECT_GE(fields, 4) << "the walk met the sort, retention and warning fields";
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// The web companion's page is read as its elements (a heading, a paragraph,
// a button, a link), not as an empty document: the browser engine keeps a
// page's own tree from the bus on Linux unless Tandrel asks for it, which is
// so with and without the engine's sandbox.
TEST_F(ReadableWidgetsX11Test, TheWebCompanionsPageIsReadAsItsElements)
{
    QTemporaryDir pages;
    const QString page = pages.filePath(QStringLiteral("order.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!doctype html><html><head><title>Order 1042</title></head><body><h1>Refund the "
               "coupon</h1><p>The total changes when the coupon is removed.</p><button>Apply "
               "coupon</button> <a href='#history'>Order history</a></body></html>");
    file.close();
    app.shell.openWebCompanion();
    QWidget *web = app.shell.webCompanionWindow();
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(waitUntil([&] { return web->isActiveWindow(); }, 30000));
    QLineEdit *address = nullptr;
    for (auto *field : web->findChildren<QLineEdit *>()) {
        if (field->isVisible() && field->accessibleName() == QStringLiteral("Address"))
            address = field;
    }
    ASSERT_NE(address, nullptr);
    address->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return address->hasFocus(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+a") }));
    ASSERT_TRUE(typeText(QUrl::fromLocalFile(page).toString()));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return web->windowTitle().startsWith(QStringLiteral("Order 1042")); }, 30000))
        << web->windowTitle().toStdString();

    // As a reader walks it: the page's elements under its document.
    QStringList seen;
    const bool read = waitUntil(
        [&] {
            seen.clear();
            for (const AccessibleNode &node : tree()) {
                if (node.path.contains(QStringLiteral("/document web:")))
                    seen << node.role + QStringLiteral(":") + node.name;
            }
            return seen.contains(QStringLiteral("heading:Refund the coupon"))
                && seen.contains(QStringLiteral("push button:Apply coupon"))
                && seen.contains(QStringLiteral("link:Order history"));
        },
        30000);
    EXPECT_TRUE(read) << "under the document: " << seen.join(" | ").toStdString();
}

} // namespace
