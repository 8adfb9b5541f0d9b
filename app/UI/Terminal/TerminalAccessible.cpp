#include "UI/Terminal/TerminalAccessible.h"

#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <algorithm>

namespace {

QAccessibleInterface *terminalFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TerminalEmulatorWidget"))
        return new TerminalAccessible(static_cast<TerminalEmulatorWidget *>(object));
    return nullptr;
}

} // namespace

TerminalAccessible::TerminalAccessible(TerminalEmulatorWidget *terminal)
    : QAccessibleWidget(terminal, QAccessible::Terminal)
{
}

void TerminalAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(terminalFactory);
        BoundedTextInterface::convertEvents();
        return true;
    }();
    Q_UNUSED(installed);
}

TerminalEmulatorWidget *TerminalAccessible::terminal() const
{
    return static_cast<TerminalEmulatorWidget *>(widget());
}

void *TerminalAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TerminalAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name) {
        const QString given = widget()->accessibleName();
        if (!given.isEmpty())
            return given;
        // Named after its window ("Claude Code", say), as the person knows it.
        const QString title = widget()->window()->windowTitle();
        return title.isEmpty() ? QStringLiteral("Terminal") : title + QStringLiteral(" terminal");
    }
    if (kind == QAccessible::Value)
        return {};
    return QAccessibleWidget::text(kind);
}

QAccessible::State TerminalAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.editable = false;
    return state;
}

int TerminalAccessible::unitCursor() const
{
    return terminal()->toldCursorOffset();
}

QString TerminalAccessible::unitText() const
{
    return terminal()->toldText();
}

std::vector<int> TerminalAccessible::unitLineStarts(const QString &all) const
{
    // The screen's rows, joined by the line feeds screenText() puts between
    // them (a row holds no line feed of its own).
    std::vector<int> starts;
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i) == QLatin1Char('\n'))
            starts.push_back(i + 1);
    }
    // A told row the last telling went on in reads as two lines until the next.
    for (const int continued : terminal()->toldRowContinued()) {
        if (continued > 0 && continued < all.size())
            starts.push_back(continued);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

QRect TerminalAccessible::unitCharacterRect(int start, int) const
{
    const QRect cell = terminal()->cellRectAt(start);
    if (cell.isNull())
        return {};
    return QRect(terminal()->mapToGlobal(cell.topLeft()), cell.size());
}

int TerminalAccessible::unitOffsetAtPoint(const QPoint &point) const
{
    return terminal()->offsetAt(terminal()->mapFromGlobal(point));
}

qint64 TerminalAccessible::textVersion() const
{
    return terminal()->toldVersion();
}
