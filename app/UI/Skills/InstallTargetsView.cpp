#include "UI/Skills/InstallTargetsView.h"

#include "UI/Access/ScreenFocus.h"
#include "UI/Access/StatusLine.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"
#include "UI/Skills/InstallSkillsRules.h"
#include "UI/Skills/ReviewListView.h"
#include "UI/Skills/SectionTabs.h"
#include "UI/Skills/SkillRepoReviewSheet.h"
#include "UI/Skills/SkillReviewDetailView.h"
#include "UI/Skills/SkillReviewStore.h"
#include "UI/Skills/TintedPanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

InstallTargetsView::InstallTargetsView(
    LibraryModel *library, std::shared_ptr<const SkillReviewStore> store, QWidget *parent)
    : QWidget(parent)
    , m_library(library)
    , m_store(std::move(store))
{
    setWindowTitle(QStringLiteral("Install Skills"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The screen's toolbar: one button, in both sections.
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(16, 10, 16, 0);
    toolbar->addStretch(1);
    m_toolbarReview = new QPushButton(SymbolIcon::icon(QStringLiteral("shield.lefthalf.filled")),
        QStringLiteral("Review Skill Repo"), this);
    m_toolbarReview->setToolTip(
        QStringLiteral("Download a repo into quarantine and scan before install handoff."));
    toolbar->addWidget(m_toolbarReview);
    layout->addLayout(toolbar);

    m_sectionPicker = new SectionTabs(QStringLiteral("Section"), this);
    for (InstallSkillsSection section : allInstallSkillsSections())
        m_sectionPicker->addSection(segmentLabel(section));
    auto *pickerRow = new QVBoxLayout;
    pickerRow->setContentsMargins(16, 10, 16, 0);
    pickerRow->addWidget(m_sectionPicker);
    layout->addLayout(pickerRow);

    m_sections = new QStackedWidget(this);
    m_sections->addWidget(buildReviewedRepos());
    m_sections->addWidget(buildInstallHandoff());
    layout->addWidget(m_sections, 1);

    connect(m_sectionPicker, &SectionTabs::currentChanged, this, [this](int index) {
        setSection(allInstallSkillsSections().value(index, InstallSkillsSection::reviewedRepos));
    });
    connect(m_toolbarReview, &QPushButton::clicked, this, [this] { showReviewSheet(); });
    render();
}

QWidget *InstallTargetsView::buildReviewedRepos()
{
    auto *section = new QWidget(m_sections);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 0);
    auto *title = new QLabel(QStringLiteral("Reviewed Repos"), section);
    LibraryStyle::headline(title);
    m_useInHandoff = new QPushButton(SymbolIcon::icon(QStringLiteral("square.and.arrow.up")),
        QStringLiteral("Use in Install Handoff"), section);
    m_reviewRepo
        = new QPushButton(SymbolIcon::icon(QStringLiteral("plus")), QStringLiteral("Review Repo"), section);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_useInHandoff);
    header->addWidget(m_reviewRepo);
    column->addLayout(header);

    m_emptyPanel = new TintedPanel(section);
    auto *panelLayout = new QVBoxLayout(m_emptyPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto *empty = new QLabel(QStringLiteral("No reviewed repos yet."), m_emptyPanel);
    LibraryStyle::callout(empty);
    LibraryStyle::setTone(empty, LibraryStyle::Tone::secondary);
    panelLayout->addWidget(empty);
    auto *emptyRow = new QVBoxLayout;
    emptyRow->setContentsMargins(16, 0, 16, 16);
    emptyRow->addWidget(m_emptyPanel);
    column->addLayout(emptyRow);

    m_split = new QSplitter(Qt::Horizontal, section);
    m_split->setChildrenCollapsible(false);
    m_list = new ReviewListView(m_split);
    m_list->setMinimumWidth(280);
    m_list->setMaximumWidth(440);
    m_detail = new SkillReviewDetailView(m_store, m_split);
    m_split->addWidget(m_list);
    m_split->addWidget(m_detail);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({ 300, 740 });
    arrangeReviewSplit();
    column->addWidget(m_split, 1);
    column->addStretch(0);

    connect(m_useInHandoff, &QPushButton::clicked, this, &InstallTargetsView::useInInstallHandoff);
    connect(m_reviewRepo, &QPushButton::clicked, this, [this] { showReviewSheet(); });
    connect(m_list, &ReviewListView::selectedReviewIDChanged, this, &InstallTargetsView::setSelectedReviewID);
    connect(m_detail, &SkillReviewDetailView::changed, this, &InstallTargetsView::reloadReviews);
    return section;
}

QWidget *InstallTargetsView::buildInstallHandoff()
{
    auto *scroll = new QScrollArea(m_sections);
    scroll->setAccessibleName(QStringLiteral("Install Skills"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    auto *header = new QVBoxLayout;
    header->setSpacing(6);
    auto *title = new QLabel(QStringLiteral("Manual Install Handoff"), content);
    LibraryStyle::title2(title);
    auto *explanation
        = new QLabel(QStringLiteral("Tandrel never writes to installed agent skill folders. Pick a "
                                    "package, then copy a path or command you can inspect and run "
                                    "yourself."),
            content);
    explanation->setWordWrap(true);
    LibraryStyle::callout(explanation);
    LibraryStyle::setTone(explanation, LibraryStyle::Tone::secondary);
    m_noticeLabel = new StatusLine(content, false);
    m_noticeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(title);
    header->addWidget(explanation);
    header->addWidget(m_noticeLabel);
    column->addLayout(header);

    m_handoffSlot = new QVBoxLayout;
    m_handoffSlot->setSpacing(18);
    column->addLayout(m_handoffSlot);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

const QList<ExternalSkillReview> &InstallTargetsView::reviews()
{
    if (!m_reviews)
        m_reviews = m_store->loadReviews();
    return *m_reviews;
}

std::optional<ExternalSkillReview> InstallTargetsView::selectedReview()
{
    return InstallSkillsRules::selectedReview(reviews(), m_selectedReviewID);
}

void InstallTargetsView::reloadReviews()
{
    m_reviews = m_store->loadReviews();
    m_selectedReviewID = InstallSkillsRules::selectionAfterReload(*m_reviews, m_selectedReviewID);
    m_list->setReviews(*m_reviews);
    render();
    emit reviewsChanged();
}

void InstallTargetsView::setSelectedReviewID(const QUuid &id)
{
    m_selectedReviewID = id;
    render();
}

void InstallTargetsView::setSelectedPackageID(const std::optional<QString> &id)
{
    if (id == m_selectedPackageID)
        return;
    m_selectedPackageID = id;
    emit selectedPackageIDChanged();
}

void InstallTargetsView::setSelectedPackageIDText(const QString &id)
{
    setSelectedPackageID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void InstallTargetsView::setNotice(const QString &notice)
{
    m_notice = notice;
    // A new outcome, spoken even where its words are the last one's (Copy twice).
    m_noticeLabel->clear();
    render();
}

void InstallTargetsView::setSection(InstallSkillsSection section)
{
    m_section = section;
    render();
}

void InstallTargetsView::useInInstallHandoff()
{
    const std::optional<ExternalSkillReview> review = selectedReview();
    if (!InstallSkillsRules::offersInstallHandoff(review))
        return;
    setSelectedPackageID(InstallSkillsRules::packageID(*review));
    // The page the keys are on goes away: Qt would walk them along the window's
    // chain (to the toolbar) and then onto the new page's scroll pane, each
    // heard by a screen reader. The new page is shown first, and the keys go
    // straight to its first control before the old page hides.
    QWidget *keys = QApplication::focusWidget();
    if (keys && isAncestorOf(keys)) {
        QWidget *page = m_sections->widget(
            int(allInstallSkillsSections().indexOf(InstallSkillsSection::installHandoff)));
        page->show();
        if (QWidget *first = ScreenFocus::firstControl(page))
            first->setFocus(Qt::TabFocusReason);
    }
    setSection(InstallSkillsSection::installHandoff);
}

SkillRepoReviewSheet *InstallTargetsView::showReviewSheet()
{
    if (m_sheet)
        return m_sheet;
    QPointer<InstallTargetsView> screen(this);
    m_sheet = new SkillRepoReviewSheet(
        m_store,
        [screen] {
            if (!screen)
                return;
            screen->reloadReviews();
            screen->m_detail->showOutcome(QStringLiteral("Review finished"));
        },
        window());
    m_sheet->open();
    return m_sheet;
}

void InstallTargetsView::leave()
{
    if (m_sheet)
        m_sheet->reject();
    m_selectedPackageID.reset();
    m_selectedReviewID.reset();
    m_reviews.reset();
    m_notice.reset();
    m_section = InstallSkillsSection::reviewedRepos;
    m_detail->reset();
    m_list->setReviews({});
    render();
    emit selectedPackageIDChanged();
    emit reviewsChanged();
}

void InstallTargetsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangeReviewSplit();
}

// The list beside the review while both fit; in a narrow window the list goes
// above the review, which then has the screen's whole width.
void InstallTargetsView::arrangeReviewSplit()
{
    constexpr int sideBySideWidth = 860;
    const bool narrow = width() < sideBySideWidth;
    const Qt::Orientation wanted = narrow ? Qt::Vertical : Qt::Horizontal;
    if (m_split->orientation() == wanted)
        return;
    m_split->setOrientation(wanted);
    m_list->setMaximumWidth(narrow ? QWIDGETSIZE_MAX : 440);
    m_list->setMinimumHeight(narrow ? 96 : 0);
    m_list->setMaximumHeight(narrow ? 200 : QWIDGETSIZE_MAX);
    m_split->setSizes(narrow ? QList<int> { 140, 600 } : QList<int> { 300, 740 });
}

void InstallTargetsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    reloadReviews();
}

void InstallTargetsView::render()
{
    {
        QSignalBlocker block(m_sectionPicker);
        m_sectionPicker->setCurrentIndex(int(allInstallSkillsSections().indexOf(m_section)));
    }
    m_sections->setCurrentIndex(int(allInstallSkillsSections().indexOf(m_section)));
    if (m_notice)
        m_noticeLabel->report(*m_notice, StatusLine::Kind::result, false);
    else
        m_noticeLabel->clear();

    // Only what was read is shown; reading waits for the first display.
    const QList<ExternalSkillReview> shown = m_reviews.value_or(QList<ExternalSkillReview>());
    const std::optional<ExternalSkillReview> selected
        = InstallSkillsRules::selectedReview(shown, m_selectedReviewID);
    m_useInHandoff->setVisible(InstallSkillsRules::offersInstallHandoff(selected));
    m_emptyPanel->setVisible(shown.isEmpty());
    m_split->setVisible(!shown.isEmpty());
    m_list->setSelectedReviewID(selected ? std::optional<QUuid>(selected->id) : std::nullopt);
    if (selected)
        m_detail->setReview(*selected);
}
