#pragma once

#include "Skills/ExternalSkillReview.h"
#include "UI/Skills/ReviewDecisionBar.h"
#include "UI/Skills/ReviewDetailState.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QStackedWidget;
class ReviewDecisionBar;
class ReviewDetailHeader;
class ReviewFilesTab;
class ReviewFindingsTab;
class ReviewOverviewTab;
class SectionTabs;
class SkillReviewStore;

// One review in detail: header, the Overview, Findings and Files tabs, and
// the decision bar. Its view state belongs to its place in the window: a new
// record changes it only through the reset rules. It never edits a record;
// after each successful store action it emits changed() and the screen
// passes the re-read record back in.
class SkillReviewDetailView : public QWidget
{
    Q_OBJECT

public:
    using Revealer = std::function<void(const QString &path)>;
    using ClipboardWriter = std::function<void(const QString &text)>;

    explicit SkillReviewDetailView(std::shared_ptr<const SkillReviewStore> store, QWidget *parent = nullptr);

    // The first record is its first appearance; later ones run the reset rules.
    void setReview(const ExternalSkillReview &review);
    // Back to the initial state, as if never shown.
    void reset();
    void setRevealer(Revealer revealer) { m_reveal = std::move(revealer); }
    void setClipboardWriter(ClipboardWriter writer) { m_copy = std::move(writer); }

    const std::optional<ExternalSkillReview> &review() const { return m_review; }
    const ReviewDetailState &state() const { return m_state; }

    void selectTab(SkillReviewTab tab);
    // A row picked in the file tree (or any path): loads it when it changed.
    void selectRelativePath(const std::optional<QString> &path);
    void rescan();
    void pullFreshAndRescan();
    void decide(ReviewDecisionBar::Decision decision);
    void copyPackagePath();
    // The findings tab's "Open File" / "Open in Files".
    void openFinding(const SecurityFinding &finding);

    ReviewDetailHeader *header() const { return m_header; }
    SectionTabs *tabPicker() const { return m_tabs; }
    ReviewOverviewTab *overviewTab() const { return m_overview; }
    ReviewFindingsTab *findingsTab() const { return m_findings; }
    ReviewFilesTab *filesTab() const { return m_files; }
    // An outcome that concerns this place in the window (a review finished
    // in the sheet), shown and spoken on its status line.
    void showOutcome(const QString &notice);
    ReviewDecisionBar *decisionBar() const { return m_decisionBar; }
    // Scrolls the whole review where the window is too short for it.
    QScrollArea *scrollArea() const { return m_scroll; }

signals:
    // A store action succeeded: the records should be read again.
    void changed();

private:
    using StoreCall = std::function<void(const SkillReviewStore &store, const QUuid &id)>;

    void runStoreAction(StoreCall call, const QString &doing);
    void reloadFiles();
    std::optional<QString> package() const;
    void render();

    std::shared_ptr<const SkillReviewStore> m_store;
    std::optional<ExternalSkillReview> m_review;
    ReviewDetailState m_state;
    Revealer m_reveal;
    ClipboardWriter m_copy;

    QScrollArea *m_scroll;
    ReviewDetailHeader *m_header;
    SectionTabs *m_tabs;
    QStackedWidget *m_content;
    ReviewOverviewTab *m_overview;
    ReviewFindingsTab *m_findings;
    ReviewFilesTab *m_files;
    ReviewDecisionBar *m_decisionBar;
};
