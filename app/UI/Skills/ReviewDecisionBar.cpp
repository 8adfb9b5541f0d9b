#include "UI/Skills/ReviewDecisionBar.h"

#include "UI/Access/StatusLine.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/ReviewDetailRules.h"
#include "UI/Skills/WrappingLayout.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *result = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    result->setAutoDefault(false);
    return result;
}

} // namespace

ReviewDecisionBar::ReviewDecisionBar(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Review notes"));
    m_notes->setAccessibleName(QStringLiteral("Review notes"));
    m_notes->setTabChangesFocus(true);
    const int line = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(line + 14);
    m_notes->setMaximumHeight(line * 3 + 14);
    m_notes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_notes);

    // The buttons wrap onto a second line in a narrow pane instead of being cut.
    auto *buttons = new QWidget(this);
    auto *row = new WrappingLayout(buttons, 10, 6);
    row->setRightAligned(true);
    m_error = new StatusLine(this, false);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyPath = button(QStringLiteral("Copy Package Path"), QStringLiteral("doc.on.doc"), this);
    m_keep = button(QStringLiteral("Keep Quarantined"), QStringLiteral("exclamationmark.shield"), this);
    m_approve = button(QStringLiteral("Approve"), QStringLiteral("checkmark.shield"), this);
    m_reject = button(QStringLiteral("Reject"), QStringLiteral("xmark.shield"), this);
    LibraryStyle::setTone(m_reject, LibraryStyle::Tone::red);
    // On a row of its own: beside the buttons a long git message had no room to wrap.
    layout->addWidget(m_error);
    for (QPushButton *b : { m_copyPath, m_keep, m_approve, m_reject })
        row->addWidget(b);
    layout->addWidget(buttons);

    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            emit notesEdited(m_notes->toPlainText());
    });
    connect(m_copyPath, &QPushButton::clicked, this, &ReviewDecisionBar::copyPackagePathRequested);
    connect(m_keep, &QPushButton::clicked, this, [this] { emit decided(Decision::keepQuarantined); });
    connect(m_approve, &QPushButton::clicked, this, [this] { emit decided(Decision::approve); });
    connect(m_reject, &QPushButton::clicked, this, [this] { emit decided(Decision::reject); });
}

void ReviewDecisionBar::render(ExternalSkillReviewStatus status, bool isRescanning, const QString &notesDraft,
    const std::optional<QString> &actionError, const std::optional<QString> &actionNotice)
{
    if (m_notes->toPlainText() != notesDraft) {
        m_updating = true;
        m_notes->setPlainText(notesDraft);
        m_updating = false;
    }
    const std::optional<QString> &shown = actionError ? actionError : actionNotice;
    if (shown) {
        // While a scan runs, the only notice shown is what it is doing.
        const StatusLine::Kind kind = actionError ? StatusLine::Kind::error
            : isRescanning                       ? StatusLine::Kind::progress
                                                 : StatusLine::Kind::result;
        m_error->report(*shown, kind, false);
    } else {
        m_error->clear();
    }
    const ReviewDetailRules::DecisionActions actions
        = ReviewDetailRules::decisionActions(status, isRescanning);
    // A decision disables its own button: the keys stay in the review, on the
    // control of use next, never passed on to the opposite decision (where a
    // second Space would take it).
    QWidget *focus = QApplication::focusWidget();
    const bool losing = (focus == m_copyPath && !actions.copyPackagePath)
        || (focus == m_keep && !actions.keepQuarantined) || (focus == m_approve && !actions.approve)
        || (focus == m_reject && !actions.reject);
    m_copyPath->setEnabled(actions.copyPackagePath);
    if (losing) {
        QWidget *next = actions.copyPackagePath ? static_cast<QWidget *>(m_copyPath) : m_notes;
        next->setFocus(Qt::OtherFocusReason);
    }
    m_keep->setEnabled(actions.keepQuarantined);
    m_approve->setEnabled(actions.approve);
    m_reject->setEnabled(actions.reject);
}
