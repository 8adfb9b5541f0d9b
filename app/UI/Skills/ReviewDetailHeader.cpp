#include "UI/Skills/ReviewDetailHeader.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/OutOfUse.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ElidedLabel.h"
#include "UI/Skills/ReviewDetailRules.h"
#include "UI/Skills/ReviewPresentation.h"
#include "UI/Skills/ReviewSymbols.h"
#include "UI/Skills/WrappingLayout.h"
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
    AccessibleKind::hideDecoration(m_statusIcon);
    m_address = new ElidedLabel(this);
    LibraryStyle::headline(m_address);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_status);
    first->addWidget(m_statusIcon);
    first->addWidget(m_address, 1);
    first->addWidget(m_status);
    layout->addLayout(first);

    // Counts, facts and buttons each wrap onto more lines where the pane is
    // narrow, so every count reads whole; the findings list below gives way.
    m_countsBox = new QWidget(this);
    m_counts = new WrappingLayout(m_countsBox, 12, 4);
    layout->addWidget(m_countsBox);

    auto *facts = new QWidget(this);
    auto *factsLayout = new WrappingLayout(facts, 12, 4);
    m_revision = new ElidedLabel(facts);
    m_package = new ElidedLabel(facts);
    for (ElidedLabel *label : { m_revision, m_package }) {
        LibraryStyle::caption(label);
        LibraryStyle::setTone(label, LibraryStyle::Tone::secondary);
        factsLayout->addWidget(label);
    }
    layout->addWidget(facts);

    auto *buttons = new QWidget(this);
    auto *buttonsLayout = new WrappingLayout(buttons, 6, 6);
    buttonsLayout->setRightAligned(true);
    m_rescan = actionButton(QStringLiteral("Rescan"), QStringLiteral("arrow.clockwise"),
        QStringLiteral(
            "Re-run the security scan on the quarantined copy. Approval resets to Pending if it was "
            "approved."),
        buttons);
    // "&&" shows one "&": a lone one would mark a mnemonic.
    m_pullFresh = actionButton(QStringLiteral("Pull Fresh && Rescan"), QStringLiteral("arrow.down.circle"),
        QStringLiteral("Download a fresh copy of the repository into quarantine and rescan it."), buttons);
    m_reveal
        = actionButton(QStringLiteral("Reveal"), QStringLiteral("arrow.up.right.square"), QString(), buttons);
    for (QPushButton *button : { m_rescan, m_pullFresh, m_reveal })
        buttonsLayout->addWidget(button);
    layout->addWidget(buttons);
    m_wrappingRows = { m_countsBox, facts, buttons };

    const auto pressed = [this](QPushButton *button, void (ReviewDetailHeader::*request)()) {
        connect(button, &QPushButton::clicked, this, [this, button, request] {
            if (OutOfUse::acts(button))
                emit(this->*request)();
        });
    };
    pressed(m_rescan, &ReviewDetailHeader::rescanRequested);
    pressed(m_pullFresh, &ReviewDetailHeader::pullFreshRequested);
    pressed(m_reveal, &ReviewDetailHeader::revealRequested);
}

void ReviewDetailHeader::render(const ExternalSkillReview &review, bool isRescanning, const QString &doing)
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
    fitWrappingRows();

    const QString revision = review.resolvedRevision.value_or(QString());
    m_revision->setFullText(QStringLiteral("Revision: ") + revision);
    m_revision->setVisible(!revision.isEmpty());
    m_package->setFullText(QStringLiteral("Package: ") + review.packagePath);

    const ReviewDetailRules::HeaderActions actions = ReviewDetailRules::headerActions(review, isRescanning);
    // The scan buttons say they are busy while their scan runs.
    const QString busyDoing = isRescanning ? doing : QString();
    OutOfUse::set(m_rescan, !actions.rescan, busyDoing);
    OutOfUse::set(m_pullFresh, !actions.pullFresh, busyDoing);
    OutOfUse::set(m_reveal, !actions.reveal);
}

void ReviewDetailHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitWrappingRows();
}

// A splitter or a squeezed column hands out heights without asking for the
// height at a width: each row asks for its lines' height itself, and the
// findings list below gives way.
void ReviewDetailHeader::fitWrappingRows()
{
    for (QWidget *row : m_wrappingRows) {
        const int width = row->width() > 0 ? row->width() : contentsRect().width();
        const int height = row->layout()->heightForWidth(width);
        if (height > 0 && row->minimumHeight() != height)
            row->setMinimumHeight(height);
    }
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
