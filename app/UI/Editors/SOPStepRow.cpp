#include "UI/Editors/SOPStepRow.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Editors/SOPEditorText.h"
#include "UI/Icons/SymbolIcon.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

QColor tint(const SOPStep &step, const QPalette &palette)
{
    if (!step.included)
        return palette.color(QPalette::PlaceholderText);
    switch (step.type) {
    case SOPStepType::action:
        break;
    case SOPStepType::tip:
        return QColor(Qt::darkGreen);
    case SOPStepType::warning:
        return QColor(255, 149, 0);
    }
    return palette.color(QPalette::Highlight);
}

} // namespace

SOPStepRow::SOPStepRow(const SOPStep &step, int number, QWidget *parent)
    : QWidget(parent)
    , m_opacity(step.included ? 1.0 : 0.62)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(9);
    auto *symbol = new QLabel(this);
    AccessibleKind::hideDecoration(symbol);
    symbol->setFixedWidth(16);
    // The symbol carries the colour: tinted by the type, grey when excluded.
    QPixmap pixmap = SymbolIcon::icon(SOPEditorText::typeSymbol(step.type)).pixmap(16, 16);
    if (!pixmap.isNull()) {
        QPixmap tinted = pixmap;
        QPainter painter(&tinted);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), tint(step, palette()));
        painter.end();
        symbol->setPixmap(tinted);
    }
    layout->addWidget(symbol, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    const QString title = SOPEditorText::nonEmpty(step.instruction).value_or(QStringLiteral("Untitled step"));
    // One line; a long title ends in an ellipsis and shows whole in its tooltip.
    m_title = new ElidedLabel(QString::number(number) + QStringLiteral(". ") + title, this, Qt::ElideRight);
    QFont titleFont = m_title->font();
    titleFont.setStrikeOut(!step.included);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    m_subtitle
        = new QLabel(step.included ? SOPEditorText::typeName(step.type) : QStringLiteral("Excluded"), this);
    QFont small = m_subtitle->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_subtitle->setFont(small);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);

    if (!step.included) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(m_opacity);
        setGraphicsEffect(fade);
    }
    setAccessibleName(accessibleText(step, number));
}

QString SOPStepRow::titleText() const
{
    return m_title->fullText();
}

QString SOPStepRow::subtitleText() const
{
    return m_subtitle->text();
}

bool SOPStepRow::isStruckThrough() const
{
    return m_title->font().strikeOut();
}

QString SOPStepRow::accessibleText(const SOPStep &step, int number)
{
    return QStringLiteral("Step %1, %2, %3")
        .arg(number)
        .arg(step.instruction, step.included ? QStringLiteral("included") : QStringLiteral("excluded"));
}
