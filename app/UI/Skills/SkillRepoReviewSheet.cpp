#include "UI/Skills/SkillRepoReviewSheet.h"

#include "UI/Access/StatusLine.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"
#include "UI/Skills/ReviewWorker.h"
#include "UI/Skills/SkillReviewStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// "&&" shows one "&": a lone one would mark a mnemonic.
const QString primaryTitle = QStringLiteral("Download && Scan");

} // namespace

SkillRepoReviewSheet::SkillRepoReviewSheet(
    std::shared_ptr<const SkillReviewStore> store, std::function<void()> onComplete, QWidget *parent)
    : QDialog(parent)
    , m_store(std::move(store))
    , m_onComplete(std::move(onComplete))
{
    setWindowTitle(QStringLiteral("Review Skill Repo"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto *title = new QLabel(QStringLiteral("Review Skill Repo"), this);
    LibraryStyle::title2(title);
    auto *explanation
        = new QLabel(QStringLiteral("Tandrel downloads into quarantine, strips executable bits, "
                                    "scans statically, and waits for your decision."),
            this);
    explanation->setWordWrap(true);
    LibraryStyle::callout(explanation);
    LibraryStyle::setTone(explanation, LibraryStyle::Tone::secondary);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("https://github.com/owner/repo.git"));
    m_field->setAccessibleName(QStringLiteral("Repository address"));
    m_errorLabel = new StatusLine(this, false);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::callout(m_errorLabel);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addWidget(m_field);
    layout->addWidget(m_errorLabel);

    SheetButtons buttons = SheetButtons::make(this, primaryTitle);
    m_primary = buttons.confirm;
    m_cancel = buttons.cancel;
    layout->addLayout(buttons.row);
    connect(m_primary, &QPushButton::clicked, this, &SkillRepoReviewSheet::start);
    connect(m_field, &QLineEdit::textChanged, this, &SkillRepoReviewSheet::render);
    render();
}

void SkillRepoReviewSheet::start()
{
    const QString address = m_field->text().trimmed();
    if (m_running || address.isEmpty())
        return;
    m_running = true;
    m_error.reset();
    render();
    QPointer<SkillRepoReviewSheet> sheet(this);
    std::shared_ptr<const SkillReviewStore> store = m_store;
    std::function<void()> onComplete = m_onComplete;
    m_run = ReviewWorker::run([store, address] { store->startReview(address); },
        [sheet, onComplete](const std::optional<QString> &error) {
            if (sheet) {
                sheet->m_run.reset();
                sheet->m_running = false;
                sheet->m_error = error;
                sheet->render();
            }
            if (error)
                return;
            if (onComplete)
                onComplete();
            if (sheet)
                sheet->accept();
        });
}

void SkillRepoReviewSheet::reject()
{
    // Closing means "stop": a download nobody waits for is not left running.
    if (m_run)
        m_run->cancel();
    QDialog::reject();
}

void SkillRepoReviewSheet::render()
{
    m_primary->setText(m_running ? QStringLiteral("Scanning...") : primaryTitle);
    m_primary->setEnabled(!m_running && !m_field->text().trimmed().isEmpty());
    if (m_error)
        m_errorLabel->report(*m_error, StatusLine::Kind::error, false);
    else
        m_errorLabel->clear();
    // A window does not grow by itself for a label that wraps: git's messages
    // run to several lines, and each must show whole.
    if (isVisible() && layout()) {
        layout()->activate();
        const int needed = layout()->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), needed);
    }
}
