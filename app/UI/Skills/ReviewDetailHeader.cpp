#include "UI/Skills/ReviewDetailHeader.h"

#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/ReviewDetailRules.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"
#include "UI/Text/RelativeTimeText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *actionButton(const QString &title, const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setToolTip(help);
    return button;
}

} // namespace

ReviewDetailHeader::ReviewDetailHeader(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_statusIcon = new QLabel(this);
    m_address = new ElidedLabel(this);
    LibraryStyle::headline(m_address);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_status);
    first->addWidget(m_statusIcon);
    first->addWidget(m_address, 1);
    first->addWidget(m_status);
    layout->addLayout(first);

    m_countsBox = new QWidget(this);
    m_counts = new QHBoxLayout(m_countsBox);
    m_counts->setContentsMargins(0, 0, 0, 0);
    m_counts->setSpacing(12);
    layout->addWidget(m_countsBox);

    auto *third = new QHBoxLayout;
    third->setSpacing(10);
    m_revision = new ElidedLabel(this);
    m_package = new ElidedLabel(this);
    for (ElidedLabel *label : { m_revision, m_package }) {
        LibraryStyle::caption(label);
        LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
        third->addWidget(label, 1);
    }
    m_rescan = actionButton(QStringLiteral("Rescan"), QStringLiteral("arrow.clockwise"),
        QStringLiteral(
            "Re-run the security scan on the quarantined copy. Approval resets to Pending if it was "
            "approved."),
        this);
    // "&&" shows one "&": a lone one would mark a mnemonic.
    m_pullFresh = actionButton(QStringLiteral("Pull Fresh && Rescan"), QStringLiteral("arrow.down.circle"),
        QStringLiteral("Download a fresh copy of the repository into quarantine and rescan it."), this);
    m_reveal
        = actionButton(QStringLiteral("Reveal"), QStringLiteral("arrow.up.right.square"), QString(), this);
    third->addStretch(0);
    for (QPushButton *button : { m_rescan, m_pullFresh, m_reveal })
        third->addWidget(button);
    layout->addLayout(third);

    connect(m_rescan, &QPushButton::clicked, this, &ReviewDetailHeader::rescanRequested);
    connect(m_pullFresh, &QPushButton::clicked, this, &ReviewDetailHeader::pullFreshRequested);
    connect(m_reveal, &QPushButton::clicked, this, &ReviewDetailHeader::revealRequested);
}

void ReviewDetailHeader::render(const ExternalSkillReview &review, bool isRescanning)
{
    const SymbolLook status = ReviewPresentation::status(review.status);
    m_statusIcon->setPixmap(ReviewSymbols::tinted(status.symbol, 16, status.tone, palette()));
    m_address->setFullText(review.repositoryURL);
    LibraryStyle::setTone(m_address, status.tone);
    m_status->setText(status.text);
    LibraryStyle::setTone(m_status, status.tone);

    while (QLayoutItem *item = m_counts->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QList<SymbolLook> counts = ReviewDetailRules::headerCounts(review);
    // An invalid date (a damaged record) has no distance to now; the words are left out.
    const QDateTime scannedAt = review.report.scannedAt;
    counts.append({ QStringLiteral("clock"), LibraryStyle::Tone::secondary,
        scannedAt.isValid() ? QStringLiteral("Scanned ") + RelativeTimeText::text(scannedAt)
                            : QStringLiteral("Scanned") });
    for (const SymbolLook &count : counts)
        m_counts->addWidget(ReviewSymbols::label(count.symbol, count.text, count.tone, m_countsBox));
    m_counts->addStretch(1);

    const QString revision = review.resolvedRevision.value_or(QString());
    m_revision->setFullText(QStringLiteral("Revision: ") + revision);
    m_revision->setVisible(!revision.isEmpty());
    m_package->setFullText(QStringLiteral("Package: ") + review.packagePath);

    const ReviewDetailRules::HeaderActions actions = ReviewDetailRules::headerActions(review, isRescanning);
    m_rescan->setEnabled(actions.rescan);
    m_pullFresh->setEnabled(actions.pullFresh);
    m_reveal->setEnabled(actions.reveal);
}

QStringList ReviewDetailHeader::countTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_counts->count(); ++i) {
        QWidget *box = m_counts->itemAt(i)->widget();
        if (!box)
            continue;
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->text().isEmpty())
                texts.append(label->text());
        }
    }
    return texts;
}
