#include "UI/Editors/SOPDetailHeader.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/Announcer.h"
#include "UI/Access/ChoiceOfOne.h"
#include "UI/Icons/SymbolIcon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

SOPDetailHeader::SOPDetailHeader(const QString &recoveryFilePath, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(16);

    auto *titles = new QVBoxLayout();
    titles->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setMinimumWidth(1);
    // The document's own fields sit above the steps': the title leads back to them.
    m_title->setCursor(Qt::PointingHandCursor);
    m_title->setToolTip(QStringLiteral("Show the document's fields"));
    m_title->installEventFilter(this);
    titles->addWidget(m_title);
    auto *subtitle = new QLabel(QStringLiteral("Standard operating procedure"), this);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(subtitle);
    layout->addLayout(titles, 1);

    m_recoveryButton = new QPushButton(QStringLiteral("Recovery Notice"), this);
    m_recoveryButton->setAccessibleName(QStringLiteral("Review SOP recovery notice"));
    m_recoveryButton->setToolTip(QStringLiteral("Resolve the recovery file at ") + recoveryFilePath
        + QStringLiteral(" before editing this SOP."));
    connect(m_recoveryButton, &QPushButton::clicked, this, &SOPDetailHeader::recoveryNoticeRequested);
    layout->addWidget(m_recoveryButton);

    auto *badge = new QHBoxLayout();
    badge->setSpacing(4);
    m_badgeIcon = new QLabel(this);
    AccessibleKind::hideDecoration(m_badgeIcon);
    badge->addWidget(m_badgeIcon);
    m_badge = new QLabel(this);
    m_badge->setTextFormat(Qt::PlainText);
    QFont small = m_badge->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_badge->setFont(small);
    badge->addWidget(m_badge);
    layout->addLayout(badge);
    m_announcer = new Announcer(this);

    auto *modeSwitch = new QWidget(this);
    modeSwitch->setAccessibleName(QStringLiteral("SOP view mode"));
    modeSwitch->setToolTip(QStringLiteral("SOP view mode"));
    AccessibleKind::setRole(modeSwitch, QAccessible::Grouping);
    modeSwitch->setFixedWidth(170);
    auto *modeLayout = new QHBoxLayout(modeSwitch);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    auto *group = new QButtonGroup(modeSwitch);
    m_editButton = new QPushButton(QStringLiteral("Edit"), modeSwitch);
    m_previewButton = new QPushButton(QStringLiteral("Preview"), modeSwitch);
    for (QPushButton *button : { m_editButton, m_previewButton }) {
        button->setCheckable(true);
        // One choice of two: a screen reader hears radio buttons.
        button->setAutoExclusive(true);
        group->addButton(button);
        modeLayout->addWidget(button);
    }
    m_editButton->setChecked(true);
    ChoiceOfOne::keepOneTabStop(group);
    connect(m_editButton, &QPushButton::clicked, this, [this] { emit modeChosen(SOPEditorMode::edit); });
    connect(
        m_previewButton, &QPushButton::clicked, this, [this] { emit modeChosen(SOPEditorMode::preview); });
    layout->addWidget(modeSwitch);
}

void SOPDetailHeader::setTitle(const QString &title)
{
    m_title->setText(title);
}

void SOPDetailHeader::showSaveStatus(const SOPSaveStatus &status, bool shown)
{
    QString text;
    QString symbol;
    QString help;
    QPalette palette = m_badge->palette();
    switch (status.kind) {
    case SOPSaveStatus::Kind::saving:
        text = QStringLiteral("Saving\u2026");
        symbol = QStringLiteral("arrow.triangle.2.circlepath");
        help = text;
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::PlaceholderText));
        break;
    case SOPSaveStatus::Kind::saved:
        text = QStringLiteral("Saved");
        symbol = QStringLiteral("checkmark.circle");
        help = text;
        palette.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::PlaceholderText));
        break;
    case SOPSaveStatus::Kind::error:
        text = QStringLiteral("Save Error");
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        help = status.message;
        palette.setColor(QPalette::WindowText, QColor(Qt::red));
        break;
    }
    m_badge->setText(text);
    m_badge->setPalette(palette);
    m_badge->setToolTip(help);
    m_badge->setAccessibleName(QStringLiteral("SOP save status: ") + text);
    m_badgeIcon->setPixmap(SymbolIcon::icon(symbol).pixmap(14, 14));
    m_badgeIcon->setToolTip(help);
    m_badge->setVisible(shown);
    m_badgeIcon->setVisible(shown);
    // Saves follow typing, so only a failure is spoken, once per message.
    const QString spoken = status.kind == SOPSaveStatus::Kind::error && shown
        ? QStringLiteral("Couldn't save the SOP: ") + status.message
        : QString();
    if (spoken != m_spokenError) {
        m_spokenError = spoken;
        if (!spoken.isEmpty())
            m_announcer->announce(spoken);
    }
}

void SOPDetailHeader::setRecoveryPending(bool pending)
{
    m_recoveryButton->setVisible(pending);
}

void SOPDetailHeader::showMode(SOPEditorMode mode)
{
    const bool preview = mode == SOPEditorMode::preview;
    m_editButton->setChecked(!preview);
    m_previewButton->setChecked(preview);
}

bool SOPDetailHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit titleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
