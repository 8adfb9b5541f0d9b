#include "UI/Shell/TandrelSettingsView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/ChoiceOfOne.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/AppAppearance.h"
#include "UI/Shell/AppearanceController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const auto settingsTabKey = QStringLiteral("settingsTab");
const auto embeddedTerminalKey = QStringLiteral("useEmbeddedTerminal");

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

QString appearanceHint(AppAppearance choice)
{
    switch (choice) {
    case AppAppearance::light:
        return QStringLiteral("Tandrel is always light, whatever the desktop uses.");
    case AppAppearance::dark:
        return QStringLiteral("Tandrel is always dark, whatever the desktop uses.");
    case AppAppearance::system:
        break;
    }
    return QStringLiteral("System follows the current desktop appearance setting.");
}

QWidget *unavailable(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(
        caption(QStringLiteral("%1 settings are not available in this build.").arg(title), page));
    layout->addStretch(1);
    return page;
}

} // namespace

QStringList TandrelSettingsView::tabTags()
{
    return { QStringLiteral("general"), QStringLiteral("storage"), QStringLiteral("storageRules") };
}

TandrelSettingsView::TandrelSettingsView(AppearanceController *appearance, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_appearanceController(appearance)
{
    setWindowTitle(QStringLiteral("Tandrel Settings"));
    AccessibleKind::setRole(this, QAccessible::Dialog);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setAccessibleName(QStringLiteral("Settings sections"));
    m_tabs->setFixedSize(700, 610);
    outer->addWidget(m_tabs);

    auto *general = new QWidget(m_tabs);
    auto *form = new QVBoxLayout(general);
    form->setContentsMargins(20, 20, 20, 20);
    form->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *appearanceRow = new QHBoxLayout;
    appearanceRow->addWidget(new QLabel(QStringLiteral("Appearance"), general));
    m_appearance = new QButtonGroup(general);
    m_appearance->setExclusive(true);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (AppAppearance choice : AppAppearances::all) {
        auto *segment = new QPushButton(AppAppearances::displayName(choice), general);
        segment->setCheckable(true);
        // One choice of three: a screen reader hears radio buttons.
        segment->setAutoExclusive(true);
        // What each choice does is its own description.
        segment->setToolTip(appearanceHint(choice));
        m_appearance->addButton(segment, static_cast<int>(choice));
        segments->addWidget(segment);
    }
    ChoiceOfOne::keepOneTabStop(m_appearance);
    appearanceRow->addLayout(segments);
    appearanceRow->addStretch(1);
    form->addLayout(appearanceRow);
    form->addWidget(
        caption(QStringLiteral("System follows the desktop's Light or Dark mode automatically."), general));

    auto *divider = new QFrame(general);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    form->addSpacing(4);
    form->addWidget(divider);
    form->addSpacing(4);

    m_embedded = new QCheckBox(QStringLiteral("Run interviews in a Tandrel window"), general);
    m_embedded->setToolTip(
        QStringLiteral("AI interviews and Review Brief sessions open in an embedded terminal "
                       "inside Tandrel. Turn off to use your terminal application instead."));
    form->addWidget(m_embedded);
    m_terminalCaption = caption(QString(), general);
    form->addWidget(m_terminalCaption);
    form->addStretch(1);

    m_tabs->addTab(general, SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("General"));
    m_tabs->addTab(unavailable(QStringLiteral("Storage"), m_tabs),
        SymbolIcon::icon(QStringLiteral("internaldrive")), QStringLiteral("Storage"));
    m_tabs->addTab(unavailable(QStringLiteral("Storage rule"), m_tabs),
        SymbolIcon::icon(QStringLiteral("slider.horizontal.3")), QStringLiteral("Storage Rules"));

    loadGeneral();
    selectStoredTab();

    connect(m_appearance, &QButtonGroup::idClicked, this, [this](int id) {
        AppAppearances::store(static_cast<AppAppearance>(id));
        if (m_appearanceController)
            m_appearanceController->apply();
    });
    connect(m_embedded, &QCheckBox::toggled, this, [this](bool on) {
        QSettings().setValue(embeddedTerminalKey, on);
        updateTerminalCaption();
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) {
        if (index >= 0 && index < tabTags().size())
            QSettings().setValue(settingsTabKey, tabTags().at(index));
    });
}

void TandrelSettingsView::setStorageTabs(QWidget *storage, QWidget *storageRules)
{
    const int current = m_tabs->currentIndex();
    const QSignalBlocker blocker(m_tabs);
    if (storage) {
        delete m_tabs->widget(1);
        m_tabs->insertTab(
            1, storage, SymbolIcon::icon(QStringLiteral("internaldrive")), QStringLiteral("Storage"));
    }
    if (storageRules) {
        delete m_tabs->widget(2);
        m_tabs->insertTab(2, storageRules, SymbolIcon::icon(QStringLiteral("slider.horizontal.3")),
            QStringLiteral("Storage Rules"));
    }
    m_tabs->setCurrentIndex(current);
}

void TandrelSettingsView::showEvent(QShowEvent *event)
{
    // Another screen may have chosen the tab (the storage banner writes "storage").
    loadGeneral();
    selectStoredTab();
    QWidget::showEvent(event);
}

void TandrelSettingsView::selectStoredTab()
{
    const QString tag = QSettings().value(settingsTabKey, QStringLiteral("general")).toString();
    const qsizetype index = tabTags().indexOf(tag);
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(index < 0 ? 0 : static_cast<int>(index));
}

void TandrelSettingsView::loadGeneral()
{
    if (QAbstractButton *button = m_appearance->button(static_cast<int>(AppAppearances::stored())))
        button->setChecked(true);
    const QSignalBlocker blocker(m_embedded);
    m_embedded->setChecked(QSettings().value(embeddedTerminalKey, true).toBool());
    updateTerminalCaption();
}

void TandrelSettingsView::updateTerminalCaption()
{
    m_terminalCaption->setText(m_embedded->isChecked()
            ? QStringLiteral("Interviews open in a Tandrel terminal window.")
            : QStringLiteral("Interviews open in your terminal application."));
}

QString TandrelSettingsView::terminalCaption() const
{
    return m_terminalCaption->text();
}
