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

// The detail line's counts after the status ("3 findings", "2 skills").
QStringList countsOf(const ExternalSkillReview &review)
{
    QStringList counts { QStringLiteral("%1 findings").arg(review.report.findings.size()) };
    if (review.overview && !review.overview->skillFilePaths.isEmpty())
        counts.append(QStringLiteral("%1 skills").arg(review.overview->skillFilePaths.size()));
    return counts;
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
    for (const QString &count : countsOf(review))
        m_counts.append(captionTwo(count, this));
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

QString ReviewListRow::accessibleText(const ExternalSkillReview &review)
{
    return (QStringList { review.displayTitle(), ReviewPresentation::status(review.status).text }
        + countsOf(review))
        .join(QStringLiteral(", "));
}
