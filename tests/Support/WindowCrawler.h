#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class QAction;
class QObject;
class QWidget;

namespace tandrel::test {

// Walks every window this application can show from a starting window, as
// a person exploring it would: each window's tree is read from the
// accessibility bus and checked (see accessibilityFaults and
// controlsNotReadAsWhatTheyAre), then each of its
// tabs, menus, menu actions and buttons is tried, and every window that
// appears is checked the same way and closed again (a dialog as its Cancel
// would). A command that opened a dialog or chooser is then tried once more
// and the dialog accepted, as Return does (unless the command matches
// `neverAccepted`: it would delete or discard). After either answer a window
// of the application must be active with the focus on a named control.
// Nothing is listed by hand: a window added later is met the same way. Runs on this process's own windows,
// which answer the bus from this thread, so the walk keeps the event loop turning.
class WindowCrawler
{
public:
    // Commands whose text, name or tool tip matches `never` are not tried:
    // they act outside the windows (quit, start a capture, delete, open
    // another program); those ending in "…" are, since by their look a
    // window opens first, unless they match `neverAtAll` too (a window that
    // opens only after the network answers, say).
    explicit WindowCrawler(QRegularExpression never, QRegularExpression neverAtAll = {},
        QRegularExpression neverAccepted = QRegularExpression(
            QStringLiteral("^(delete|remove|discard|uninstall|erase|reset|quit|sign out|log out)\\b")));

    // Checks what shows now and, `depth` levels down, the windows the
    // commands inside `window` open (a window, or a part of one such as a
    // screen; the menu bar is walked when it is the main window itself).
    // `settle` runs after each command (such as bringing back the screen the
    // command may have left).
    void crawl(
        QWidget *window, const QString &label, int depth = 2, const std::function<void()> &settle = {});
    // Checks what shows now, under that label.
    void check(const QString &label);

    // Called around each command tried, with its label: before it runs, and
    // once it and the windows it opened are done with.
    void watchCommands(
        std::function<void(const QString &)> before, std::function<void(const QString &)> after)
    {
        m_beforeCommand = std::move(before);
        m_afterCommand = std::move(after);
    }

    // Also asks every text element of every window checked for its
    // characters, words, sentences, lines and attribute runs (see
    // walkAccessibleTexts); a wrong answer is a fault like the others.
    void readTexts(bool on) { m_readTexts = on; }
    // The text elements asked, "<window>: <role>:<name> (<characters>)".
    const QStringList &textsAsked() const { return m_textsAsked; }

    // Each fault once, after the label of the window where it was first seen.
    const QStringList &faults() const { return m_faults; }
    // The labels of the windows checked, in order; the commands tried.
    const QStringList &windows() const { return m_windows; }
    const QStringList &commands() const { return m_commands; }
    // Windows that opened without being the active one.
    const QStringList &inactive() const { return m_inactive; }
    // Commands whose dialog was accepted.
    const QStringList &accepted() const { return m_accepted; }

private:
    struct Command
    {
        QString text;
        std::function<void()> run;
    };

    // Tabs, or a row of exclusive buttons: one page shows at a time.
    struct PageChoice
    {
        QObject *owner;
        QStringList titles;
        std::function<void(int)> select;
    };

    QList<PageChoice> pageChoicesIn(QWidget *scope) const;
    void explore(QWidget *window, const QString &label, int depth, const std::function<void()> &settle);
    QList<Command> commandsIn(QWidget *window, bool dialogLike) const;
    // Runs the command; the windows it opens are explored `depth - 1` levels
    // down and cancelled, or, when accepting, answered with Return. True when
    // a dialog opened.
    bool runCommand(const Command &command, const QString &here, int depth, bool accept);
    void tryCommand(const Command &command, const QString &label, int depth);
    // After a window closed: an active window and a named focus, else a fault.
    void checkKeyboardBack(const QString &here);
    // Every row of every list and tree shown that says it opens (expandable)
    // is opened or closed with the keys a person uses (Right, Left): the
    // rows under it must come or go, else it is a fault. Each view once.
    void checkRowsOpen(const QString &label);
    void fault(const QString &label, const QString &text);
    // Whether the command is never tried (see the constructor).
    bool skipped(const QString &text) const;

    QRegularExpression m_never;
    QRegularExpression m_neverAtAll;
    QRegularExpression m_neverAccepted;
    // Where the trees read are written: one folder per crawler of this process.
    QString m_records;
    QSet<QString> m_seenFaults;
    QSet<const QObject *> m_viewsWalked;
    QStringList m_faults;
    QStringList m_windows;
    QStringList m_commands;
    QStringList m_inactive;
    QStringList m_accepted;
    bool m_readTexts = false;
    QStringList m_textsAsked;
    // Where accepted choosers choose: an empty folder, removed with the crawler.
    QTemporaryDir m_chosen;
    std::function<void(const QString &)> m_beforeCommand;
    std::function<void(const QString &)> m_afterCommand;
};

} // namespace tandrel::test
