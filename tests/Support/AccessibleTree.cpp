// libatspi first: GLib headers must not see Qt's keyword macros.
#include <atspi/atspi.h>

#include "Support/AccessibleTree.h"

#include "Support/AccessibleText.h"
#include "Support/ProcessEnd.h"

#include "Support/AccessibleApplications.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tandrel::test {
namespace {

std::string oneLine(const char *text)
{
    std::string line = text ? text : "";
    for (char &c : line) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

std::string taken(gchar *text)
{
    std::string line = oneLine(text);
    g_free(text);
    return line;
}

std::string statesOf(AtspiAccessible *node, bool *showing)
{
    static const std::pair<AtspiStateType, const char *> named[] = {
        { ATSPI_STATE_FOCUSABLE, "focusable" },
        { ATSPI_STATE_FOCUSED, "focused" },
        { ATSPI_STATE_SHOWING, "showing" },
        { ATSPI_STATE_VISIBLE, "visible" },
        { ATSPI_STATE_ENABLED, "enabled" },
        { ATSPI_STATE_SENSITIVE, "sensitive" },
        { ATSPI_STATE_CHECKED, "checked" },
        { ATSPI_STATE_SELECTED, "selected" },
        { ATSPI_STATE_EDITABLE, "editable" },
        { ATSPI_STATE_CHECKABLE, "checkable" },
        { ATSPI_STATE_MODAL, "modal" },
        { ATSPI_STATE_ACTIVE, "active" },
        { ATSPI_STATE_EXPANDABLE, "expandable" },
        { ATSPI_STATE_EXPANDED, "expanded" },
        { ATSPI_STATE_COLLAPSED, "collapsed" },
        { ATSPI_STATE_BUSY, "busy" },
    };
    std::string text;
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    *showing = false;
    if (!states)
        return text;
    for (const auto &[state, name] : named) {
        if (atspi_state_set_contains(states, state)) {
            if (!text.empty())
                text += ',';
            text += name;
        }
    }
    *showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    g_object_unref(states);
    return text;
}

// One line for the element; its path, or nothing when it is not showing.
std::optional<std::string> list(AtspiAccessible *node, int depth, const std::string &path)
{
    const std::string role = taken(atspi_accessible_get_role_name(node, nullptr));
    const std::string name = taken(atspi_accessible_get_name(node, nullptr));
    const std::string here = path.empty() ? role + ":" + name : path + "/" + role + ":" + name;
    if (depth > 0) {
        bool showing = false;
        const std::string states = statesOf(node, &showing);
        // What is not showing is not read, nor are its children.
        if (!showing)
            return std::nullopt;
        const std::string description = taken(atspi_accessible_get_description(node, nullptr));
        int x = 0, y = 0, width = 0, height = 0;
        if (AtspiComponent *component = atspi_accessible_get_component_iface(node)) {
            if (AtspiRect *extents
                = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                x = extents->x;
                y = extents->y;
                width = extents->width;
                height = extents->height;
                g_free(extents);
            }
            g_object_unref(component);
        }
        // A terminal's screen as its text interface gives it, lines kept
        // apart by "\n" written out, and where its caret is.
        std::string text;
        int caret = -1;
        if (role == "terminal") {
            if (AtspiText *textual = atspi_accessible_get_text_iface(node)) {
                const int count = atspi_text_get_character_count(textual, nullptr);
                gchar *raw = atspi_text_get_text(textual, 0, count, nullptr);
                for (const char *c = raw; c && *c; ++c)
                    text += *c == '\n' ? std::string("\\n")
                                       : std::string(1, *c == '\t' || *c == '\r' ? ' ' : *c);
                g_free(raw);
                caret = atspi_text_get_caret_offset(textual, nullptr);
                g_object_unref(textual);
            }
        }
        std::printf("%d\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%s\t%s\t%d\n", depth, role.c_str(), name.c_str(),
            description.c_str(), states.c_str(), x, y, width, height, here.c_str(), text.c_str(), caret);
    }
    return here;
}

// Arguments: pid. One line per showing element (see AccessibleNode).
int treeMain(int argc, char **argv)
{
    return printAccessibleTreeOf(argc, argv, 40, list);
}
TANDREL_TEST_HELPER("accessible-tree", treeMain);

} // namespace

namespace {

// The helper's lines, split into their fields.
std::optional<QList<QStringList>> treeLines(qint64 pid, int timeoutMs)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("accessible-tree"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), { QString::number(pid) });
    if (!helper.waitForStarted(10000))
        return std::nullopt;
    QByteArray output;
    const bool finished = waitUntil(
        [&] {
            output += helper.readAllStandardOutput();
            return helper.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!finished) {
        endProcess(helper);
        return std::nullopt;
    }
    output += helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    QList<QStringList> lines;
    for (const QByteArray &line : output.split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (fields.size() == 12)
            lines.append(fields);
    }
    return lines;
}

} // namespace

std::optional<QList<AccessibleNode>> readAccessibleTree(qint64 pid, int timeoutMs)
{
    const auto lines = treeLines(pid, timeoutMs);
    if (!lines)
        return std::nullopt;
    QList<AccessibleNode> nodes;
    for (const QStringList &fields : *lines) {
        AccessibleNode node;
        node.depth = fields[0].toInt();
        node.role = fields[1];
        node.name = fields[2];
        node.description = fields[3];
        node.states = fields[4].split(QLatin1Char(','), Qt::SkipEmptyParts);
        node.extents = QRect(fields[5].toInt(), fields[6].toInt(), fields[7].toInt(), fields[8].toInt());
        node.path = fields[9];
        nodes.append(node);
    }
    return nodes;
}

std::optional<QList<AccessibleText>> readAccessibleTerminals(qint64 pid, int timeoutMs)
{
    const auto lines = treeLines(pid, timeoutMs);
    if (!lines)
        return std::nullopt;
    QList<AccessibleText> terminals;
    for (const QStringList &fields : *lines) {
        if (fields[1] != QStringLiteral("terminal"))
            continue;
        terminals.append({ fields[9], fields[2],
            QString(fields[10]).replace(QStringLiteral("\\n"), QStringLiteral("\n")), fields[11].toInt() });
    }
    return terminals;
}

bool isNamedControlRole(const QString &role)
{
    static const QStringList controls {
        QStringLiteral("push button"),
        QStringLiteral("toggle button"),
        QStringLiteral("menu item"),
        QStringLiteral("check menu item"),
        QStringLiteral("radio menu item"),
        QStringLiteral("check box"),
        QStringLiteral("radio button"),
        QStringLiteral("combo box"),
        QStringLiteral("text"),
        QStringLiteral("password text"),
        QStringLiteral("entry"),
        QStringLiteral("list item"),
        QStringLiteral("table cell"),
        QStringLiteral("tree item"),
        QStringLiteral("page tab"),
        QStringLiteral("spin button"),
        QStringLiteral("slider"),
        QStringLiteral("link"),
    };
    return controls.contains(role);
}

QString markupIn(const QString &text)
{
    static const QRegularExpression marks(QStringLiteral(
        "<\\s*/?\\s*[A-Za-z][A-Za-z0-9]*[^>]*>"   // a tag
        "|\\*\\*[^*\\s][^*]*\\*\\*"                  // strong emphasis
        "|\\[[^\\]]+\\]\\([^)\\s]+\\)"                // a link
        "|[\\x{00AD}\\x{200B}-\\x{200D}\\x{2060}\\x{FEFF}]")); // invisible marks
    const QRegularExpressionMatch found = marks.match(text);
    if (!found.hasMatch())
        return QString();
    QString shown;
    for (const QChar c : found.captured())
        shown += c.category() == QChar::Other_Format || c.unicode() == 0x00AD
            ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
            : QString(c);
    return shown;
}

QStringList unnamedElements(const QList<AccessibleNode> &nodes)
{
    static const QStringList pictures { QStringLiteral("image"), QStringLiteral("icon"),
        QStringLiteral("animation") };
    QStringList faults;
    for (const AccessibleNode &node : nodes) {
        const QString where = node.path + QStringLiteral(" at ") + QString::number(node.extents.x()) + ","
            + QString::number(node.extents.y());
        if (isNamedControlRole(node.role) && node.name.trimmed().isEmpty())
            faults << QStringLiteral("unnamed ") + where;
        if (pictures.contains(node.role) && node.name.trimmed().isEmpty()
            && node.description.trimmed().isEmpty())
            faults << QStringLiteral("unnamed picture ") + where;
        if (const QString marks = markupIn(node.name + QLatin1Char('\n') + node.description); !marks.isEmpty())
            faults << QStringLiteral("markup (") + marks + QStringLiteral(") in ") + where + QStringLiteral(": ")
                + node.name + QStringLiteral(" [") + node.description + QLatin1Char(']');
    }
    return faults;
}

bool focusedAt(qint64 pid, QPoint onScreen)
{
    const auto nodes = readAccessibleTree(pid, 10000);
    if (!nodes)
        return false;
    return std::any_of(nodes->cbegin(), nodes->cend(), [&](const AccessibleNode &node) {
        return node.has(QStringLiteral("focused")) && node.extents.contains(onScreen);
    });
}

} // namespace tandrel::test
