#include "UI/Skills/SegmentedPicker.h"

#include "UI/Access/ChoiceOfOne.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

const char *const segmentProperty = "tandrelChoiceSegment";

// A segment as a radio button: Qt reads a checkable tool button as a check
// box, which says each segment can be ticked on its own.
class ChoiceSegment : public QAccessibleWidget
{
public:
    explicit ChoiceSegment(QToolButton *button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QToolButton *button() const { return static_cast<QToolButton *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            // "&&" shows one ampersand; a single one marks the shortcut letter.
            text = button()->text();
            text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            text.remove(QLatin1Char('&'));
            text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *segmentFactory(const QString &className, QObject *object)
{
    auto *button = qobject_cast<QToolButton *>(object);
    if (!button || className != QLatin1String(object->metaObject()->className())
        || !button->property(segmentProperty).toBool())
        return nullptr;
    return new ChoiceSegment(button);
}

} // namespace

SegmentedPicker::SegmentedPicker(QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    static const bool installed = [] {
        QAccessible::installFactory(segmentFactory);
        return true;
    }();
    Q_UNUSED(installed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked || id == m_current)
            return;
        m_current = id;
        emit currentIndexChanged(id);
    });
}

QToolButton *SegmentedPicker::addSegment(const QString &title, const QIcon &icon)
{
    auto *button = new QToolButton(this);
    button->setProperty(segmentProperty, true);
    button->setText(title);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!icon.isNull()) {
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    const int index = m_group->buttons().size();
    m_group->addButton(button, index);
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
    if (index == 0) {
        m_current = 0;
        QSignalBlocker block(m_group);
        button->setChecked(true);
    }
    ChoiceOfOne::keepOneTabStop(m_group);
    return button;
}

int SegmentedPicker::currentIndex() const
{
    return m_current;
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QToolButton *SegmentedPicker::segment(int index) const
{
    return static_cast<QToolButton *>(m_group->button(index));
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}
