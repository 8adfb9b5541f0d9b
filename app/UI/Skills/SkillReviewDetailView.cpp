#include "UI/Skills/SkillReviewDetailView.h"

#include "UI/Access/StatusLine.h"

#include "UI/Editors/DesktopReveal.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/FindingRules.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/ReviewDetailRules.h"
#include "UI/Skills/ReviewFileLoader.h"
#include "UI/Skills/ReviewFilesTab.h"
#include "UI/Skills/ReviewFindingsTab.h"
#include "UI/Skills/ReviewNotes.h"
#include "UI/Skills/ReviewOverviewTab.h"
#include "UI/Skills/ReviewWorker.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillReviewStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A tab's least height: a few findings or lines of a file.
constexpr int kSmallestTabHeight = 160;

} // namespace

SkillReviewDetailView::SkillReviewDetailView(std::shared_ptr<const SkillReviewStore> store, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_reveal(&DesktopReveal::reveal)
    , m_copy([](const QString &text) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    })
{
    // Narrow enough for the smallest window, where it sits below the review list.
    setMinimumWidth(360);
    // Where the window is too short for the header, a usable tab and the
    // decision bar together (the smallest window, the list above), the review
    // scrolls as a whole rather than squeezing rows into one another.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(QStringLiteral("Review"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    auto *body = new QWidget(m_scroll);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new ReviewDetailHeader(body);
    layout->addWidget(m_header);
    layout->addWidget(LibraryStyle::divider(body));

    m_tabs = new SectionTabs(QStringLiteral("Review section"), body);
    for (SkillReviewTab tab : allSkillReviewTabs())
        m_tabs->addSection(title(tab), SymbolIcon::icon(symbolName(tab)));
    auto *tabRow = new QVBoxLayout;
    tabRow->setContentsMargins(12, 12, 12, 0);
    tabRow->addWidget(m_tabs);
    layout->addLayout(tabRow);

    m_content = new QStackedWidget(body);
    m_content->setMinimumHeight(kSmallestTabHeight);
    // The review is as wide as its pane: the tabs' own minimum widths never
    // push the header and the decision bar past its edge.
    m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_overview = new ReviewOverviewTab(m_content);
    m_findings = new ReviewFindingsTab(m_content);
    m_files = new ReviewFilesTab(m_content);
    m_content->addWidget(m_overview);
    m_content->addWidget(m_findings);
    m_content->addWidget(m_files);
    layout->addWidget(m_content, 1);
    layout->addWidget(LibraryStyle::divider(body));
    m_decisionBar = new ReviewDecisionBar(body);
    layout->addWidget(m_decisionBar);
    m_scroll->setWidget(body);

    connect(m_tabs, &SectionTabs::currentChanged, this,
        [this](int index) { selectTab(allSkillReviewTabs().value(index, SkillReviewTab::overview)); });
    connect(m_header, &ReviewDetailHeader::rescanRequested, this, &SkillReviewDetailView::rescan);
    connect(
        m_header, &ReviewDetailHeader::pullFreshRequested, this, &SkillReviewDetailView::pullFreshAndRescan);
    connect(m_header, &ReviewDetailHeader::revealRequested, this, [this] {
        if (m_review && m_reveal)
            m_reveal(m_review->packagePath);
    });
    connect(m_findings, &ReviewFindingsTab::queryEdited, this, [this](const QString &query) {
        // The detail follows the row the person is on: a filter that hides it moves both to the nearest row.
        // A filter that lists nothing keeps it, to come back when the filter lists it again.
        if (m_review) {
            const FindingRules::FindingPlace place = FindingRules::placeThroughFilter(m_review->report.findings,
                m_state.findingQuery, query, { m_state.selectedFinding, m_state.findingBehindFilter });
            m_state.selectedFinding = place.selected;
            m_state.findingBehindFilter = place.behindFilter;
        }
        m_state.findingQuery = query;
        render();
    });
    connect(m_findings, &ReviewFindingsTab::rowPicked, this, [this](const std::optional<QUuid> &id) {
        if (!m_review)
            return;
        m_state.selectedFinding = FindingRules::selectionAfterListWrite(
            FindingRules::filtered(m_review->report.findings, m_state.findingQuery), id,
            m_state.selectedFinding);
        render();
    });
    connect(m_findings, &ReviewFindingsTab::openRequested, this, &SkillReviewDetailView::openFinding);
    connect(m_files, &ReviewFilesTab::pathPicked, this,
        [this](const QString &path) { selectRelativePath(path); });
    connect(m_files, &ReviewFilesTab::selectedTextChanged, this,
        [this](const QString &text) { m_state.selectedText = text; });
    connect(m_files, &ReviewFilesTab::revealRequested, this, [this] {
        if (const auto path = ReviewFileLoader::resolvedSelection(m_state, *m_store, package());
            path && m_reveal)
            m_reveal(*path);
    });
    connect(m_decisionBar, &ReviewDecisionBar::notesEdited, this,
        [this](const QString &notes) { m_state.notesDraft = notes; });
    connect(m_decisionBar, &ReviewDecisionBar::decided, this, &SkillReviewDetailView::decide);
    connect(m_decisionBar, &ReviewDecisionBar::copyPackagePathRequested, this,
        &SkillReviewDetailView::copyPackagePath);
    setEnabled(false);
}

void SkillReviewDetailView::setReview(const ExternalSkillReview &review)
{
    const std::optional<ExternalSkillReview> previous = m_review;
    m_review = review;
    setEnabled(true);
    const ReviewDetailRules::AfterRecord after = previous
        ? ReviewDetailRules::recordChanged(m_state, *previous, review)
        : ReviewDetailRules::appear(m_state, review);
    if (after == ReviewDetailRules::AfterRecord::reloadFiles)
        reloadFiles();
    render();
}

void SkillReviewDetailView::reset()
{
    m_review.reset();
    m_state = ReviewDetailState();
    setEnabled(false);
}

std::optional<QString> SkillReviewDetailView::package() const
{
    if (!m_review)
        return std::nullopt;
    return ReviewFileLoader::reviewablePackage(m_review->packagePath, m_store->root());
}

void SkillReviewDetailView::reloadFiles()
{
    if (!m_review)
        return;
    const std::optional<QString> folder = package();
    ReviewFileLoader::loadFileTree(m_state, *m_store, folder);
    ReviewFileLoader::selectDefaultFile(m_state, *m_store, *m_review, folder);
}

void SkillReviewDetailView::selectRelativePath(const std::optional<QString> &path)
{
    if (path == m_state.selectedRelativePath)
        return;
    m_state.selectedRelativePath = path;
    ReviewFileLoader::loadSelectedFile(m_state, *m_store, package());
    render();
}

void SkillReviewDetailView::selectTab(SkillReviewTab tab)
{
    m_state.selectedTab = tab;
    render();
}

void SkillReviewDetailView::openFinding(const SecurityFinding &finding)
{
    m_state.selectedFinding = finding;
    m_state.selectedRelativePath = finding.filePath;
    m_state.selectedTab = SkillReviewTab::files;
    ReviewFileLoader::loadSelectedFile(m_state, *m_store, package());
    render();
}

void SkillReviewDetailView::rescan()
{
    runStoreAction([](const SkillReviewStore &store, const QUuid &id) { store.rescanReview(id); },
        QStringLiteral("Scanning..."));
}

void SkillReviewDetailView::pullFreshAndRescan()
{
    runStoreAction([](const SkillReviewStore &store, const QUuid &id) { store.refreshReview(id); },
        QStringLiteral("Pulling a fresh copy..."));
}

void SkillReviewDetailView::runStoreAction(StoreCall call, const QString &doing)
{
    if (!m_review || m_state.isRescanning)
        return;
    m_state.isRescanning = true;
    m_state.rescanDoing = doing;
    m_state.actionError.reset();
    // Heard at the press, whatever the bus says of the busy buttons.
    m_state.actionNotice = doing;
    render();
    QPointer<SkillReviewDetailView> view(this);
    std::shared_ptr<const SkillReviewStore> store = m_store;
    const QUuid id = m_review->id;
    // The outcome lands on this place in the window, whichever record it shows by then.
    ReviewWorker::run([store, id, call] { call(*store, id); },
        [view](const std::optional<QString> &error) {
            if (!view)
                return;
            view->m_state.isRescanning = false;
            view->m_state.rescanDoing.clear();
            view->m_state.actionError = error;
            view->m_state.actionNotice.reset();
            if (!error)
                view->m_state.actionNotice = QStringLiteral("Scan finished");
            // A new outcome, spoken even where its words are the last one's.
            view->m_decisionBar->errorLabel()->clear();
            view->render();
            if (!error)
                emit view->changed();
        });
}

void SkillReviewDetailView::decide(ReviewDecisionBar::Decision decision)
{
    if (!m_review)
        return;
    const std::optional<QString> notes = ReviewNotes::normalized(m_state.notesDraft);
    QString notice;
    try {
        switch (decision) {
        case ReviewDecisionBar::Decision::keepQuarantined:
            m_store->quarantineReview(m_review->id, notes);
            notice = QStringLiteral("Kept quarantined");
            break;
        case ReviewDecisionBar::Decision::approve:
            m_store->approveReview(m_review->id, notes);
            notice = QStringLiteral("Approved");
            break;
        case ReviewDecisionBar::Decision::reject: {
            notice = QStringLiteral("Rejected");
            // What the rejection also did that the user should know (a link removed, say).
            if (const std::optional<QString> more = m_store->rejectReview(m_review->id, notes).notice())
                notice += QStringLiteral(". ") + *more;
            break;
        }
        }
    } catch (...) {
        m_state.actionError = ReviewWorker::currentErrorDescription();
        m_state.actionNotice.reset();
        m_decisionBar->errorLabel()->clear();
        render();
        return;
    }
    m_state.actionError.reset();
    m_state.actionNotice = notice;
    m_decisionBar->errorLabel()->clear();
    render();
    emit changed();
}

void SkillReviewDetailView::showOutcome(const QString &notice)
{
    m_state.actionError.reset();
    m_state.actionNotice = notice;
    m_decisionBar->errorLabel()->clear();
    render();
}

void SkillReviewDetailView::copyPackagePath()
{
    if (!m_review || !m_copy)
        return;
    m_copy(m_review->packagePath);
    // Heard like every outcome, each press: the keys land here after Approve, so a
    // second Space copies again, and must not do so in silence.
    showOutcome(QStringLiteral("Copied package path"));
}

void SkillReviewDetailView::render()
{
    if (!m_review)
        return;
    const ExternalSkillReview &review = *m_review;
    m_header->render(review, m_state.isRescanning, m_state.rescanDoing);
    {
        QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(int(allSkillReviewTabs().indexOf(m_state.selectedTab)));
    }
    switch (m_state.selectedTab) {
    case SkillReviewTab::overview:
        m_overview->render(review);
        m_content->setCurrentWidget(m_overview);
        break;
    case SkillReviewTab::findings:
        m_findings->render(review.report.findings, m_state.findingQuery, m_state.selectedFinding);
        m_content->setCurrentWidget(m_findings);
        break;
    case SkillReviewTab::files:
        m_files->render(m_state);
        m_content->setCurrentWidget(m_files);
        break;
    }
    m_decisionBar->render(
        review.status, m_state.isRescanning, m_state.notesDraft, m_state.actionError, m_state.actionNotice);
}
