#include "Support/AccessibilityFaults.h"
#include "Support/AccessibleTree.h"

#include <QRegularExpression>

namespace tandrel::test {
namespace {

bool isControl(const QString &role)
{
    return isNamedControlRole(role);
}

bool isField(const QString &role)
{
    return role == QLatin1String("text") || role == QLatin1String("password text")
        || role == QLatin1String("entry") || role == QLatin1String("combo box");
}

bool isPicture(const QString &role)
{
    return role == QLatin1String("image") || role == QLatin1String("icon")
        || role == QLatin1String("animation");
}

// The kinds a top-level window may say it is; menus and tool tips are the
// transient ones, which a screen reader names by their items.
bool isWindowKind(const QString &role)
{
    static const QStringList kinds { QStringLiteral("frame"), QStringLiteral("dialog"),
        QStringLiteral("alert"), QStringLiteral("file chooser"), QStringLiteral("window") };
    return kinds.contains(role);
}

bool isTransient(const QString &role)
{
    return role == QLatin1String("menu") || role == QLatin1String("popup menu")
        || role == QLatin1String("tool tip");
}

} // namespace

QStringList accessibilityFaults(const QList<AccessibleNode> &nodes, const QStringList &placeholders)
{
    QStringList faults;
    for (const AccessibleNode &node : nodes) {
        const QString where = node.role + QStringLiteral(" at ") + node.path;
        const bool unnamed = node.name.trimmed().isEmpty();
        if (node.depth == 1) {
            if (!isWindowKind(node.role) && !isTransient(node.role))
                faults << QStringLiteral("window of no kind: ") + where;
            else if (unnamed && !isTransient(node.role))
                faults << QStringLiteral("unnamed window: ") + where;
        } else if (isControl(node.role) && unnamed) {
            faults << QStringLiteral("unnamed ") + where;
        } else if (unnamed && node.has(QStringLiteral("focusable"))) {
            faults << QStringLiteral("unnamed Tab stop: ") + where;
        }
        if (isField(node.role) && !unnamed && placeholders.contains(node.name))
            faults << QStringLiteral("named only by its placeholder: ") + where;
        if (isPicture(node.role) && unnamed)
            faults << QStringLiteral("unnamed picture not hidden: ") + where;
        if (const QString marks = markupIn(node.name + QLatin1Char('\n') + node.description); !marks.isEmpty())
            faults << QStringLiteral("markup (") + marks + QStringLiteral(") in ") + where + QStringLiteral(": ")
                + node.name + QStringLiteral(" [") + node.description + QLatin1Char(']');
    }
    faults << focusFaults(nodes);
    return faults;
}

QStringList focusFaults(const QList<AccessibleNode> &nodes)
{
    QStringList focused;
    QStringList active;
    // A web page's document says it is focused whenever it is the engine's
    // focus, also while a control of the window around it has the keys: the
    // engine's own state, which this application does not set. It counts only
    // when nothing else is focused.
    QStringList pages;
    for (const AccessibleNode &node : nodes) {
        if (node.has(QStringLiteral("focused")) && node.role == QLatin1String("document web"))
            pages << node.role + QStringLiteral(" at ") + node.path;
        else if (node.has(QStringLiteral("focused")))
            focused << node.role + QStringLiteral(" at ") + node.path;
        if (node.depth == 1 && node.has(QStringLiteral("active")))
            active << node.role + QStringLiteral(" at ") + node.path;
    }
    if (focused.isEmpty())
        focused = pages;
    if (focused.size() > 1)
        return { QStringLiteral("%1 elements report the focus at once: ").arg(focused.size())
            + focused.join(QStringLiteral("; ")) };
    if (focused.isEmpty() && !active.isEmpty())
        return { QStringLiteral("nothing reports the focus while a window is active: ")
            + active.join(QStringLiteral("; ")) };
    return {};
}

} // namespace tandrel::test
