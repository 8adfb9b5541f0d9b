#include "Support/WindowCrawler.h"

#include "Support/AccessibilityFaults.h"
#include "Support/AccessibleTextWalk.h"
#include "Support/AccessibleTree.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ControlsReadAsWhatTheyAre.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrel::test {
namespace {

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// What a person reads on or about a button.
QString buttonText(const QAbstractButton *button)
{
    for (const QString &text : { button->text(), button->accessibleName(), button->toolTip() }) {
        if (!plain(text).isEmpty())
            return plain(text);
    }
    return {};
}

bool opensAWindowByItsLook(const QString &text)
{
    return text.endsWith(QStringLiteral("…")) || text.endsWith(QStringLiteral("..."));
}

bool hasMenu(const QAbstractButton *button)
{
    if (auto *push = qobject_cast<const QPushButton *>(button))
        return push->menu() != nullptr;
    if (auto *tool = qobject_cast<const QToolButton *>(button))
        return tool->menu() != nullptr || (tool->defaultAction() && tool->defaultAction()->menu());
    return false;
}

// Buttons that belong to another control (a tab bar's scroll arrows, a spin box's steps).
bool isPartOfAControl(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QTabBar *>(up) || qobject_cast<const QScrollBar *>(up)
            || qobject_cast<const QAbstractSpinBox *>(up) || qobject_cast<const QComboBox *>(up))
            return true;
    }
    return false;
}

bool isInButtonBox(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QDialogButtonBox *>(up))
            return true;
    }
    return false;
}

QList<QPointer<QWidget>> shownWindows()
{
    QList<QPointer<QWidget>> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() != Qt::ToolTip)
            shown.append(widget);
    }
    return shown;
}

QList<QWidget *> newSince(const QList<QPointer<QWidget>> &before)
{
    QList<QWidget *> fresh;
    for (const QPointer<QWidget> &widget : shownWindows()) {
        if (widget && !before.contains(widget))
            fresh.append(widget);
    }
    return fresh;
}

// Whether a field has a name of its own: given, or a label's that points to it.
bool namedBesidesPlaceholder(const QWidget *field)
{
    if (!field->accessibleName().isEmpty())
        return true;
    for (const QLabel *label : field->window()->findChildren<QLabel *>()) {
        if (label->buddy() == field)
            return true;
    }
    return false;
}

// Placeholders of the shown fields that have no other name: a reader reading
// one as the field's name reads a hint that vanishes as soon as one types.
QStringList placeholdersShown()
{
    QStringList placeholders;
    const auto add = [&](const QWidget *field, const QString &placeholder) {
        if (field->isVisible() && !placeholder.isEmpty() && !namedBesidesPlaceholder(field))
            placeholders << placeholder;
    };
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (auto *field : window->findChildren<QLineEdit *>())
            add(field, field->placeholderText());
        for (auto *field : window->findChildren<QTextEdit *>())
            add(field, field->placeholderText());
        for (auto *field : window->findChildren<QPlainTextEdit *>())
            add(field, field->placeholderText());
    }
    return placeholders;
}

// Every window that shows is one of the application's windows on the bus
// (a Qt popup, for one, is not: a reader never finds it).
QStringList windowsMissingFrom(const QList<AccessibleNode> &nodes)
{
    QStringList topNames;
    for (const AccessibleNode &node : nodes) {
        if (node.depth == 1)
            topNames << node.name;
    }
    QStringList missing;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::ToolTip || qobject_cast<QMenu *>(window)
            || window->inherits("QComboBoxPrivateContainer"))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window);
        const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
        if (name.isEmpty() || !topNames.contains(name))
            missing << QStringLiteral("window not among the application's windows on the bus: ")
                    + QString::fromLatin1(window->metaObject()->className()) + QStringLiteral(" \"") + name
                    + QStringLiteral("\"");
    }
    return missing;
}

// Every menu that shows is on the bus as a menu under what opened it (the
// bar's item, a button), each of its items there by its name: a reader that
// walks the tree, or follows the focus to its item's parent, finds it.
QStringList menusMissingFrom(const QList<AccessibleNode> &nodes)
{
    QStringList missing;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(window);
        if (!menu || !menu->isVisible())
            continue;
        QStringList items;
        for (QAction *action : menu->actions()) {
            // As a reader hears it: "&&" is an ampersand, a lone "&" marks the letter.
            QString shown = action->text();
            shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
            shown = shown.replace(QLatin1Char('\x01'), QLatin1Char('&')).trimmed();
            if (!action->isSeparator() && action->isVisible() && !shown.isEmpty())
                items << shown;
        }
        bool found = false;
        for (qsizetype at = 0; at < nodes.size() && !found; ++at) {
            const AccessibleNode &node = nodes.at(at);
            if (node.role != QStringLiteral("menu") && node.role != QStringLiteral("popup menu"))
                continue;
            QStringList heard;
            for (qsizetype below = at + 1; below < nodes.size() && nodes.at(below).depth > node.depth;
                 ++below) {
                if (nodes.at(below).depth == node.depth + 1
                    && nodes.at(below).role.startsWith(QStringLiteral("menu item")))
                    heard << nodes.at(below).name;
            }
            found = !items.isEmpty() && std::all_of(items.cbegin(), items.cend(), [&](const QString &item) {
                return std::any_of(
                    heard.cbegin(), heard.cend(), [&](const QString &name) { return name.startsWith(item); });
            });
        }
        if (!found)
            missing << QStringLiteral("menu not on the bus with its items (")
                    + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return missing;
}

void closeWindow(QWidget *window)
{
    QPointer<QWidget> alive(window);
    if (auto *dialog = qobject_cast<QDialog *>(window))
        dialog->reject();
    else
        window->close();
    if (alive && alive->isVisible())
        alive->hide();
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
}

} // namespace

WindowCrawler::WindowCrawler(
    QRegularExpression never, QRegularExpression neverAtAll, QRegularExpression neverAccepted)
    : m_never(std::move(never))
    , m_neverAtAll(std::move(neverAtAll))
    , m_neverAccepted(std::move(neverAccepted))
{
    for (QRegularExpression *pattern : { &m_never, &m_neverAtAll, &m_neverAccepted })
        pattern->setPatternOptions(pattern->patternOptions() | QRegularExpression::CaseInsensitiveOption);
    // Tests run side by side in several processes, and one process may crawl
    // more than once: each crawler writes into a folder of its own, named
    // after its test so a record is found again, and never shared.
    static int crawlers = 0;
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = test
        ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name())
        : QStringLiteral("crawl");
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("-"));
    m_records = QStringLiteral(TANDREL_BINARY_DIR "/accessibility/crawl/%1-%2-%3")
                    .arg(name)
                    .arg(QCoreApplication::applicationPid())
                    .arg(++crawlers);
}

void WindowCrawler::fault(const QString &label, const QString &text)
{
    if (m_seenFaults.contains(text))
        return;
    m_seenFaults.insert(text);
    m_faults << label + QStringLiteral(": ") + text;
}

bool WindowCrawler::skipped(const QString &text) const
{
    if (text.isEmpty() || (!m_neverAtAll.pattern().isEmpty() && m_neverAtAll.match(text).hasMatch()))
        return true;
    return !opensAWindowByItsLook(text) && m_never.match(text).hasMatch();
}

void WindowCrawler::crawl(
    QWidget *window, const QString &label, int depth, const std::function<void()> &settle)
{
    explore(window, label, depth, settle);
}

void WindowCrawler::check(const QString &label)
{
    m_windows << label;
    // What is read is what the bus holds once everything posted so far has
    // run (the event loop idle twice), read again while a window that shows
    // is not on it yet, up to a deadline that then names the window missing.
    int idle = 0;
    const QMetaObject::Connection idling = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++idle; });
    // An event loop that never idles is read as it stands; missing windows are named.
    if (!waitUntil([&] { return idle >= 2; }, 5000))
        qInfo().noquote() << "crawl:" << label << "kept the event loop busy for 5 s";
    std::optional<QList<AccessibleNode>> nodes = readAccessibleTree(QCoreApplication::applicationPid());
    if (nodes && !windowsMissingFrom(*nodes).isEmpty()) {
        // What is still missing after this is named by the crawl.
        if (!waitUntil(
            [&] {
                if (idle < 2)
                    return false;
                idle = 0;
                nodes = readAccessibleTree(QCoreApplication::applicationPid());
                return nodes && windowsMissingFrom(*nodes).isEmpty();
            },
            3000))
            qInfo().noquote() << "crawl:" << label << "windows still off the bus after 3 s";
    }
    QObject::disconnect(idling);
    if (!nodes)
        nodes = readAccessibleTree(QCoreApplication::applicationPid());
    if (!nodes) {
        m_faults << label + QStringLiteral(": the application is not on the accessibility bus");
        return;
    }
    QDir().mkpath(m_records);
    QFile dump(m_records + QStringLiteral("/%1.txt").arg(m_windows.size(), 3, 10, QLatin1Char('0')));
    if (dump.open(QIODevice::WriteOnly)) {
        dump.write((label + QLatin1Char('\n')).toUtf8());
        for (const AccessibleNode &node : *nodes)
            dump.write((QString(node.depth * 2, QLatin1Char(' ')) + node.role + " \"" + node.name + "\" ["
                + node.description + "] " + node.states.join(',') + "\n")
                           .toUtf8());
    }
    QStringList faults = accessibilityFaults(*nodes, placeholdersShown());
    faults << windowsMissingFrom(*nodes) << menusMissingFrom(*nodes) << controlsNotReadAsWhatTheyAre();
    for (const QString &text : faults)
        fault(label, text);
    if (m_readTexts) {
        const std::optional<TextWalk> texts = walkAccessibleTexts(QCoreApplication::applicationPid());
        if (!texts)
            fault(label, QStringLiteral("the walk over the text elements did not end"));
        for (const QString &text : texts.value_or(TextWalk {}).faults)
            fault(label, text);
        for (const QString &asked : texts.value_or(TextWalk {}).asked)
            m_textsAsked << label + QStringLiteral(": ") + asked;
    }
    checkRowsOpen(label);
}

void WindowCrawler::checkRowsOpen(const QString &label)
{
    QList<QPointer<QAbstractItemView>> views;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && view->model() && !m_viewsWalked.contains(view)
                && !view->inherits("QComboBoxListView"))
                views << view;
        }
    }
    for (const QPointer<QAbstractItemView> &view : views) {
        m_viewsWalked.insert(view.data());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view.data());
        if (!accessible)
            continue;
        const QString viewName = accessible->text(QAccessible::Name);
        const QPersistentModelIndex kept = view->currentIndex();
        // The rows shown now, as the view tells a reader: after each open or
        // close the view is asked again.
        const auto rowsShown = [&] { return view ? accessible->childCount() : 0; };
        // Rows as the reader meets them, top to bottom; a row is found by
        // where it shows (a tree's cells and a list's items alike). A row
        // that opens is tried with what it shows while open, three levels down.
        std::function<void(int, int)> tryRow = [&](int child, int level) {
            if (!view)
                return;
            QAccessibleInterface *row = accessible->child(child);
            if (!row || !row->state().expandable || row->state().invisible || row->state().offscreen)
                return;
            const QModelIndex at = view->indexAt(view->viewport()->mapFromGlobal(row->rect().center()));
            if (!at.isValid() || at.column() != 0)
                return;
            const QString name = row->text(QAccessible::Name);
            const bool wasOpen = row->state().expanded;
            const int place = at.row();
            const QPersistentModelIndex above = at.parent();
            const int before = rowsShown();
            view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            QTest::keyClick(view.data(), wasOpen ? Qt::Key_Left : Qt::Key_Right);
            EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
            const int after = rowsShown();
            if (after == before) {
                fault(label,
                    QStringLiteral("the row \"%1\" of \"%2\" says it %3 but %4 shows no rows")
                        .arg(name, viewName, wasOpen ? QStringLiteral("is open") : QStringLiteral("opens"),
                            wasOpen ? QStringLiteral("Left") : QStringLiteral("Right")));
                return;
            }
            if (!wasOpen && level < 3) {
                for (int under = child + 1; under < child + 1 + (after - before) && under < 200; ++under)
                    tryRow(under, level + 1);
            }
            if (!view)
                return;
            // Back as it was: the same key the other way on the same row (a
            // list filled again has it at the same place; its items are new).
            const QModelIndex again = view->model()->index(place, 0, above);
            if (!again.isValid())
                return;
            view->selectionModel()->setCurrentIndex(again, QItemSelectionModel::NoUpdate);
            QTest::keyClick(view.data(), wasOpen ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        };
        for (int child = 0; child < qMin(rowsShown(), 200); ++child)
            tryRow(child, 0);
        if (view && kept.isValid())
            view->selectionModel()->setCurrentIndex(kept, QItemSelectionModel::NoUpdate);
    }
}

QList<WindowCrawler::Command> WindowCrawler::commandsIn(QWidget *window, bool dialogLike) const
{
    QList<Command> commands;
    if (auto *menu = qobject_cast<QMenu *>(window)) {
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible() || !action->isEnabled())
                continue;
            const QString text = plain(action->text());
            if (skipped(text))
                continue;
            QPointer<QAction> alive(action);
            if (QMenu *sub = action->menu()) {
                QPointer<QMenu> submenu(sub);
                commands.append({ text, [submenu] {
                                     if (submenu)
                                         submenu->popup(QCursor::pos());
                                 } });
            } else if (!action->isCheckable()) {
                commands.append({ text, [alive] {
                                     if (alive)
                                         alive->trigger();
                                 } });
            }
        }
        return commands;
    }
    // The menu bar when the whole main window is walked.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QMenuBar *bar = main->menuBar();
        for (QAction *action : bar->actions()) {
            QPointer<QMenu> menu(action->menu());
            if (!menu || !action->isVisible() || !action->isEnabled())
                continue;
            const QPoint at = bar->mapToGlobal(bar->actionGeometry(action).bottomLeft());
            commands.append({ plain(action->text()) + QStringLiteral(" menu"), [menu, at] {
                                 if (menu)
                                     menu->popup(at);
                             } });
        }
    }
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || !button->isEnabled() || button->window() != window->window()
            || button->isCheckable() || isPartOfAControl(button))
            continue;
        const QString text = buttonText(button);
        if (text.isEmpty())
            continue;
        // A menu only shows its commands: each is judged on its own.
        const bool menu = hasMenu(button);
        if (menu ? (!m_neverAtAll.pattern().isEmpty() && m_neverAtAll.match(text).hasMatch()) : skipped(text))
            continue;
        if (dialogLike && ((!opensAWindowByItsLook(text) && !menu) || isInButtonBox(button)))
            continue;
        QPointer<QAbstractButton> alive(button);
        commands.append({ text, [alive, menu] {
                             if (!alive || !alive->isVisible() || !alive->isEnabled())
                                 return;
                             auto *tool = qobject_cast<QToolButton *>(alive.data());
                             if (menu && tool)
                                 tool->showMenu();
                             else
                                 alive->click();
                         } });
    }
    return commands;
}

QList<WindowCrawler::PageChoice> WindowCrawler::pageChoicesIn(QWidget *scope) const
{
    QList<PageChoice> choices;
    for (QTabWidget *tab : scope->findChildren<QTabWidget *>()) {
        if (!tab->isVisible() || tab->window() != scope->window())
            continue;
        PageChoice choice { tab, {}, {} };
        for (int index = 0; index < tab->count(); ++index)
            choice.titles << plain(tab->tabText(index));
        QPointer<QTabWidget> alive(tab);
        choice.select = [alive](int index) {
            if (alive)
                alive->setCurrentIndex(index);
        };
        choices.append(choice);
    }
    // A tab bar of its own (a screen's sections), not a tab widget's.
    for (QTabBar *bar : scope->findChildren<QTabBar *>()) {
        if (!bar->isVisible() || bar->window() != scope->window() || bar->count() < 2
            || qobject_cast<QTabWidget *>(bar->parentWidget()))
            continue;
        PageChoice choice { bar, {}, {} };
        for (int index = 0; index < bar->count(); ++index)
            choice.titles << plain(bar->tabText(index));
        QPointer<QTabBar> alive(bar);
        choice.select = [alive](int index) {
            if (alive && alive->isTabEnabled(index))
                alive->setCurrentIndex(index);
        };
        choices.append(choice);
    }
    for (QButtonGroup *group : scope->findChildren<QButtonGroup *>()) {
        const QList<QAbstractButton *> buttons = group->buttons();
        if (!group->exclusive() || buttons.size() < 2 || !buttons.first()->isVisible()
            || buttons.first()->window() != scope->window())
            continue;
        PageChoice choice { group, {}, {} };
        QList<QPointer<QAbstractButton>> alive;
        for (QAbstractButton *button : buttons) {
            choice.titles << buttonText(button);
            alive << button;
        }
        choice.select = [alive](int index) {
            if (alive.value(index) && alive.value(index)->isEnabled())
                alive.value(index)->click();
        };
        choices.append(choice);
    }
    return choices;
}

void WindowCrawler::explore(
    QWidget *window, const QString &label, int depth, const std::function<void()> &settle)
{
    QPointer<QWidget> alive(window);
    if (auto *menu = qobject_cast<QMenu *>(window)) {
        check(label);
        const QList<Command> commands = depth > 0 ? commandsIn(menu, true) : QList<Command>();
        menu->close();
        for (const Command &command : commands)
            tryCommand(command, label, depth);
        return;
    }
    // A dialog's own buttons answer it; only those that open more are tried.
    // A screen crawled on its own (a settings pane) is a screen: all of them.
    const bool dialogLike = window->isWindow() && !qobject_cast<QMainWindow *>(window->window());
    QSet<QString> tried;
    const auto commandsPass = [&](const QString &here) {
        check(here);
        if (depth <= 0)
            return;
        for (const Command &command : commandsIn(window, dialogLike)) {
            if (!alive || !alive->isVisible())
                return;
            if (tried.contains(command.text))
                continue;
            tried.insert(command.text);
            tryCommand(command, here, depth);
            if (settle)
                settle();
        }
    };
    // Each page of each page choice (tabs, a row of exclusive buttons) that
    // shows, one choice inside the other as they appear.
    std::function<void(const QString &, QList<QObject *>)> pages
        = [&](const QString &here, QList<QObject *> chosen) {
              for (const PageChoice &choice : pageChoicesIn(window)) {
                  if (chosen.contains(choice.owner))
                      continue;
                  chosen.append(choice.owner);
                  QPointer<QObject> owner(choice.owner);
                  for (int index = 0; index < choice.titles.size(); ++index) {
                      if (!owner || !alive || !alive->isVisible())
                          return;
                      choice.select(index);
                      EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
                      pages(here + QStringLiteral(" › ") + choice.titles.at(index), chosen);
                  }
                  return;
              }
              commandsPass(here);
          };
    pages(label, {});
}

void WindowCrawler::tryCommand(const Command &command, const QString &label, int depth)
{
    const QString here = label + QStringLiteral(" › ") + command.text;
    m_commands << here;
    const bool dialog = runCommand(command, here, depth, false);
    if (!dialog)
        return;
    checkKeyboardBack(here + QStringLiteral(" (cancelled)"));
    if (m_neverAccepted.match(command.text).hasMatch())
        return;
    m_accepted << here;
    runCommand(command, here, 0, true);
    checkKeyboardBack(here + QStringLiteral(" (accepted)"));
}

bool WindowCrawler::runCommand(const Command &command, const QString &here, int depth, bool accept)
{
    const QList<QPointer<QWidget>> before = shownWindows();
    bool busy = false;
    bool handled = false;
    bool dialogOpened = false;
    const auto handle = [&](const QList<QWidget *> &fresh) {
        for (QWidget *window : fresh) {
            QPointer<QWidget> alive(window);
            if (!alive || !alive->isVisible())
                continue;
            dialogOpened |= qobject_cast<QDialog *>(window) != nullptr;
            const QString title = plain(window->windowTitle());
            const QString windowLabel = title.isEmpty() ? here : here + QStringLiteral(" [") + title + "]";
            const bool active = waitUntil(
                [&] {
                    return !alive || alive->isActiveWindow() || QApplication::activePopupWidget() == alive;
                },
                3000);
            if (accept) {
                // Return, as a person answers: the default button, or a chooser's folder.
                if (active && alive && qobject_cast<QDialog *>(alive.data())) {
                    // A window the answer opens with a loop of its own (a
                    // confirmation's chooser) is cancelled from a timer of
                    // its own: the watch's cannot fire while this runs.
                    QTimer rest;
                    rest.setInterval(100);
                    QObject::connect(&rest, &QTimer::timeout, [&] {
                        QWidget *modal = QApplication::activeModalWidget();
                        if (modal && modal != alive.data() && newSince(before).contains(modal))
                            closeWindow(modal);
                    });
                    rest.start();
                    // A folder chosen is an empty one of the crawler's own, never
                    // the home folder the chooser starts in: what an export
                    // writes there would show in every later chooser.
                    auto *files = alive->findChild<QFileDialog *>();
                    auto *name
                        = files ? files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                    if (name) {
                        name->setFocus(Qt::TabFocusReason);
                        // An unfocused name field still takes the text set below.
                        if (!waitUntil([&] { return name->hasFocus(); }, 5000))
                            qInfo().noquote() << "crawl:" << windowLabel << "the file name never took the focus";
                        // Set rather than typed: the completer's list would take the Return.
                        name->setText(m_chosen.path());
                    }
                    QProcess::execute(
                        QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Return") });
                    // A chooser still open is found and closed by the sweep below.
                    if (!waitUntil([&] { return !alive || !alive->isVisible(); }, 5000))
                        qInfo().noquote() << "crawl:" << windowLabel << "the chooser stayed open after Return";
                    rest.stop();
                }
            } else {
                if (!active)
                    m_inactive << windowLabel;
                if (alive)
                    explore(alive, windowLabel, depth - 1, {});
            }
            // What Return left open (a form with a field still empty, say) is cancelled.
            if (alive && alive->isVisible())
                closeWindow(alive);
        }
        handled = true;
    };
    // A modal window runs its own loop inside the command: the timer meets it there.
    QTimer watch;
    watch.setInterval(30);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (busy)
            return;
        const QList<QWidget *> fresh = newSince(before);
        if (fresh.isEmpty())
            return;
        busy = true;
        watch.stop();
        handle(fresh);
    });
    watch.start();
    if (m_beforeCommand)
        m_beforeCommand(here);
    // The event loop going idle twice: everything the command posted (a
    // queued signal, a zero timer that shows a window) has run.
    int idle = 0;
    const QMetaObject::Connection idling = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] { ++idle; });
    command.run();
    idle = 0;
    // A command that looks as if it opens a window ("…", a menu) gets until
    // its window shows; any other one until its work is done.
    const bool opens = opensAWindowByItsLook(command.text) || command.text.endsWith(QStringLiteral(" menu"));
    // Not a fault by itself: a page that keeps loading never lets the loop idle,
    // and a "…" command may answer on a status line. A window that shows later
    // is still found below; the crawl's log says which commands ran out of time.
    if (!waitUntil([&] { return handled || (!opens && idle >= 2); }, 15000))
        qInfo().noquote() << "crawl:" << here
                          << (opens ? "showed no window within 15 s" : "kept the event loop busy for 15 s");
    QObject::disconnect(idling);
    watch.stop();
    if (!busy) {
        const QList<QWidget *> late = newSince(before);
        if (!late.isEmpty())
            handle(late);
    }
    // What the answer brought up besides (a notice, a confirmation) is cancelled too.
    // Windows still left are named by the crawl.
    if (!waitUntil(
        [&] {
            const QList<QWidget *> left = newSince(before);
            for (QWidget *window : left) {
                dialogOpened |= qobject_cast<QDialog *>(window) != nullptr;
                closeWindow(window);
            }
            return newSince(before).isEmpty();
        },
        10000))
        qInfo().noquote() << "crawl:" << here << "left windows open after 10 s";
    if (m_afterCommand)
        m_afterCommand(here);
    return dialogOpened;
}

void WindowCrawler::checkKeyboardBack(const QString &here)
{
    QString focus;
    const bool back = waitUntil(
        [&] {
            QWidget *active = QApplication::activeWindow();
            QWidget *control = QApplication::focusWidget();
            QAccessibleInterface *accessible
                = control ? QAccessible::queryAccessibleInterface(control) : nullptr;
            const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
            focus = control ? QString::fromLatin1(control->metaObject()->className()) + QStringLiteral(" \"")
                    + name + QStringLiteral("\"")
                            : QStringLiteral("nothing");
            return active && active->isVisible() && control && control->window() == active && !name.isEmpty();
        },
        10000);
    if (back) {
        // As the bus tells it: one element has the keys, and it is named.
        const std::optional<QList<AccessibleNode>> nodes
            = readAccessibleTree(QCoreApplication::applicationPid());
        if (!nodes)
            return fault(here, QStringLiteral("the application is not on the accessibility bus"));
        for (const QString &text : focusFaults(*nodes))
            fault(here, text);
        return;
    }
    fault(here,
        QApplication::activeWindow()
            ? QStringLiteral("after the window closed the focus is on ") + focus
            : QStringLiteral("after the window closed no window of the application is active"));
}

} // namespace tandrel::test
