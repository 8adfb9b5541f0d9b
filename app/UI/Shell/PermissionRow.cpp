#include "UI/Shell/PermissionRow.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Shell/SelectableOnPress.h"
#include "UI/Shell/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

PermissionRow::PermissionRow(const QString &title, const QString &detail, const QString &checks,
    const QString &remedy, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(16);
    m_symbol = new QLabel(this);
    AccessibleKind::hideDecoration(m_symbol);
    row->addWidget(m_symbol);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLabel = new QLabel(title, this);
    QFont headline = titleLabel->font();
    headline.setBold(true);
    titleLabel->setFont(headline);
    auto *detailLabel = new WrappingLabel(detail, this);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    m_checks = new WrappingLabel(checks, this);
    m_checks->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = m_checks->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() * 0.85));
    m_checks->setFont(caption);
    m_remedy = new WrappingLabel(remedy, this);
    m_remedy->setFont(caption);
    SelectableOnPress::install(m_remedy);
    texts->addWidget(titleLabel);
    texts->addWidget(detailLabel);
    texts->addWidget(m_checks);
    texts->addWidget(m_remedy);
    row->addLayout(texts, 1);

    m_button = new QPushButton(this);
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    setState(false, QString());
}

void PermissionRow::setState(bool granted, const QString &actionTitle)
{
    m_granted = granted;
    m_symbol->setPixmap(
        SymbolIcon::icon(granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"))
            .pixmap(24, 24));
    m_button->setText(granted ? QStringLiteral("Allowed") : actionTitle);
    m_button->setEnabled(!granted);
    m_remedy->setVisible(!granted && !m_remedy->text().isEmpty());
}

void PermissionRow::setRemedy(const QString &remedy)
{
    if (m_remedy->text() != remedy)
        m_remedy->setText(remedy);
    m_remedy->setVisible(!m_granted && !remedy.isEmpty());
}

void PermissionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07);
    painter.fillPath(shape, fill);
}
