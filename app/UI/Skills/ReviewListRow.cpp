#include "UI/Skills/ReviewListRow.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *captionTwo(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(label);
    QFont font = label->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}

} // namespace

ReviewListRow::ReviewListRow(const ExternalSkillReview &review, QWidget *parent)
    : QWidget(parent)
{
    const SymbolLook look = ReviewPresentation::status(review.status);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(10);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(ReviewSymbols::tinted(look.symbol, 16, look.tone, palette()));
    layout->addWidget(icon);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title = new ElidedLabel(review.displayTitle(), this);
    column->addWidget(m_title);
    auto *detail = new QHBoxLayout;
    detail->setSpacing(6);
    m_status = captionTwo(look.text, this);
    LibraryStyle::setTone(m_status, look.tone);
    detail->addWidget(m_status);
    m_counts.append(captionTwo(QStringLiteral("%1 findings").arg(review.report.findings.size()), this));
    if (review.overview && !review.overview->skillFilePaths.isEmpty())
        m_counts.append(
            captionTwo(QStringLiteral("%1 skills").arg(review.overview->skillFilePaths.size()), this));
    for (QLabel *count : m_counts) {
        LibraryStyle::setTone(count, LibraryStyle::Tone::secondary);
        detail->addWidget(count);
    }
    detail->addStretch(1);
    column->addLayout(detail);
    layout->addLayout(column, 1);
}

QStringList ReviewListRow::countTexts() const
{
    QStringList texts;
    for (const QLabel *count : m_counts)
        texts.append(count->text());
    return texts;
}
