#include "UI/Access/TabsOnTheBus.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

#include <vector>

namespace {

QString withoutMnemonic(QString text)
{
    // "&&" shows one ampersand; a single one marks the shortcut letter.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// One tab, by its place in the bar (as Qt's own tabs are).
class PageTab : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PageTab(QTabBar *bar, int index)
        : m_bar(bar)
        , m_index(index)
    {
    }

    QTabBar *bar() const { return m_bar; }
    int index() const { return m_index; }

    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_bar.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString &) override { }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString given = m_bar->accessibleTabName(m_index);
            return given.isEmpty() ? withoutMnemonic(m_bar->tabText(m_index)) : given;
        }
        case QAccessible::Description:
            return m_bar->tabToolTip(m_index);
        case QAccessible::Help:
            return m_bar->tabWhatsThis(m_index);
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        const bool current = m_bar->currentIndex() == m_index;
        s.selected = current;
        s.focused = current && m_bar->hasFocus();
        s.disabled = !m_bar->isEnabled() || !m_bar->isTabEnabled(m_index);
        const bool shown = m_bar->isVisible() && m_bar->isTabVisible(m_index)
            && m_bar->rect().intersects(m_bar->tabRect(m_index));
        s.invisible = !shown;
        s.offscreen = !shown;
        return s;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_bar->tabRect(m_index);
        return QRect(m_bar->mapToGlobal(local.topLeft()), local.size());
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid() && m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QTabBar> m_bar;
    int m_index;
};

// The bar: its tabs first, then the widgets inside it (scroll arrows, a
// tab's close button), each knowing its place.
class PageTabList : public QAccessibleWidget
{
public:
    explicit PageTabList(QTabBar *bar)
        : QAccessibleWidget(bar, QAccessible::PageTabList)
    {
    }

    ~PageTabList() override
    {
        for (QAccessible::Id id : m_tabs)
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar *bar() const { return static_cast<QTabBar *>(object()); }

    int childCount() const override { return bar()->count() + QAccessibleWidget::childCount(); }

    QAccessibleInterface *child(int index) const override
    {
        const int tabs = bar()->count();
        if (index < 0)
            return nullptr;
        if (index >= tabs)
            return QAccessibleWidget::child(index - tabs);
        if (size_t(index) >= m_tabs.size())
            m_tabs.resize(size_t(index) + 1, 0);
        if (!m_tabs[size_t(index)]) {
            auto *tab = new PageTab(bar(), index);
            m_tabs[size_t(index)] = QAccessible::registerAccessibleInterface(tab);
        }
        return QAccessible::accessibleInterface(m_tabs[size_t(index)]);
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (const auto *tab = dynamic_cast<const PageTab *>(child))
            return tab->bar() == bar() && tab->index() < bar()->count() ? tab->index() : -1;
        const int inside = QAccessibleWidget::indexOfChild(child);
        return inside < 0 ? -1 : inside + bar()->count();
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = bar()->mapFromGlobal(QPoint(x, y));
        const int at = bar()->tabAt(local);
        return at >= 0 ? child(at) : QAccessibleWidget::childAt(x, y);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // Named as the tab set is ("Settings sections"); the tabs say their own titles.
        QString name = bar()->accessibleName();
        if (name.isEmpty()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(bar()->parentWidget()))
                name = tabs->accessibleName();
        }
        if (name.isEmpty() && bar()->currentIndex() >= 0)
            name = withoutMnemonic(bar()->tabText(bar()->currentIndex()));
        return name;
    }

private:
    // Ids of the tabs made so far, by place; each lives as long as the bar's interface.
    mutable std::vector<QAccessible::Id> m_tabs;
};

QAccessibleInterface *tabBarFactory(const QString &className, QObject *object)
{
    auto *bar = qobject_cast<QTabBar *>(object);
    // Asked once per class up the hierarchy: answer for the bar's own class only.
    if (!bar || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new PageTabList(bar);
}

QAccessible::UpdateHandler handlerBeforeTabFocus = nullptr;

// Passes `event` on as Qt would have: to whoever handled it before, else to
// the bridge. A table's model change was applied to its rows before any
// handler saw it: sent round again it would be applied twice, and the
// bridge to the reader has nothing to say of it.
void handOn(QAccessibleEvent *event)
{
    if (handlerBeforeTabFocus) {
        handlerBeforeTabFocus(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(handlerBeforeTabFocus);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// A tab bar that gets the keys (Tab into it, a window coming back) is told
// as its selected tab, as the arrows tell each tab they move to: told as the
// list, the reader says "page tab list" and never which tab is shown.
void focusOnTheSelectedTab(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus && event->child() < 0) {
        auto *bar = qobject_cast<QTabBar *>(event->object());
        if (bar && bar->currentIndex() >= 0) {
            QAccessibleEvent onTab(bar, QAccessible::Focus);
            onTab.setChild(bar->currentIndex());
            handOn(&onTab);
            return;
        }
    }
    handOn(event);
}

} // namespace

namespace TabsOnTheBus {

void install()
{
    static const bool installed = [] {
        QAccessible::installFactory(tabBarFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void landOnTheSelectedTab()
{
    static const bool installed = [] {
        handlerBeforeTabFocus = QAccessible::installUpdateHandler(&focusOnTheSelectedTab);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TabsOnTheBus
