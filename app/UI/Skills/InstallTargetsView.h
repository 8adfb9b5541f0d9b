#pragma once

#include "Skills/ExternalSkillReview.h"
#include "UI/Access/StatusLine.h"
#include "UI/Skills/InstallSkillsSection.h"
#include "UI/Skills/SkillRepoReviewSheet.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class LibraryModel;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QVBoxLayout;
class ReviewListView;
class SectionTabs;
class SkillReviewDetailView;
class SkillReviewStore;
class TintedPanel;

// The Install Skills screen: Reviewed Repos (the quarantined repositories
// beside the selected review's detail) and Install Handoff (a fixed header,
// the notice line, and a slot the package picker and target grid fill). It
// reads the review records each time it is shown and after every successful
// action; its state lasts while the detail column shows it, and leave()
// starts it again from the beginning.
class InstallTargetsView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString selectedPackageID READ selectedPackageIDText WRITE setSelectedPackageIDText NOTIFY
            selectedPackageIDChanged)

public:
    InstallTargetsView(
        LibraryModel *library, std::shared_ptr<const SkillReviewStore> store, QWidget *parent = nullptr);

    LibraryModel *library() const { return m_library; }
    // Newest first; its approved records are also install packages.
    const QList<ExternalSkillReview> &reviews();
    // "skill:<slug>" or "review:<UUID>"; none while no package is chosen.
    const std::optional<QString> &selectedPackageID() const { return m_selectedPackageID; }
    void setSelectedPackageID(const std::optional<QString> &id);
    // A target card's confirmation, shown under the Install Handoff header.
    void setNotice(const QString &notice);
    const std::optional<QString> &notice() const { return m_notice; }
    // Where the package picker and the target grid go, under the header.
    QVBoxLayout *installHandoffSlot() const { return m_handoffSlot; }

    InstallSkillsSection section() const { return m_section; }
    void setSection(InstallSkillsSection section);
    const std::optional<QUuid> &selectedReviewID() const { return m_selectedReviewID; }
    void setSelectedReviewID(const QUuid &id);
    std::optional<ExternalSkillReview> selectedReview();

    void reloadReviews();
    void useInInstallHandoff();
    // Presents a new "Review Skill Repo" sheet.
    SkillRepoReviewSheet *showReviewSheet();
    // The detail column moved to another screen: back to the initial state.
    void leave();

    SectionTabs *sectionPicker() const { return m_sectionPicker; }
    QPushButton *toolbarReviewButton() const { return m_toolbarReview; }
    QPushButton *useInInstallHandoffButton() const { return m_useInHandoff; }
    QPushButton *reviewRepoButton() const { return m_reviewRepo; }
    TintedPanel *emptyReviewsPanel() const { return m_emptyPanel; }
    QSplitter *reviewSplit() const { return m_split; }
    ReviewListView *reviewList() const { return m_list; }
    SkillReviewDetailView *reviewDetail() const { return m_detail; }
    StatusLine *noticeLabel() const { return m_noticeLabel; }
    SkillRepoReviewSheet *reviewSheet() const { return m_sheet; }

signals:
    void selectedPackageIDChanged();
    void reviewsChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeReviewSplit();
    QString selectedPackageIDText() const { return m_selectedPackageID.value_or(QString()); }
    void setSelectedPackageIDText(const QString &id);
    QWidget *buildReviewedRepos();
    QWidget *buildInstallHandoff();
    void render();

    LibraryModel *m_library;
    std::shared_ptr<const SkillReviewStore> m_store;
    std::optional<QString> m_selectedPackageID;
    std::optional<QUuid> m_selectedReviewID;
    std::optional<QList<ExternalSkillReview>> m_reviews;
    std::optional<QString> m_notice;
    InstallSkillsSection m_section = InstallSkillsSection::reviewedRepos;
    QPointer<SkillRepoReviewSheet> m_sheet;

    SectionTabs *m_sectionPicker;
    QPushButton *m_toolbarReview;
    QStackedWidget *m_sections;
    QPushButton *m_useInHandoff = nullptr;
    QPushButton *m_reviewRepo = nullptr;
    TintedPanel *m_emptyPanel = nullptr;
    QSplitter *m_split = nullptr;
    ReviewListView *m_list = nullptr;
    SkillReviewDetailView *m_detail = nullptr;
    StatusLine *m_noticeLabel = nullptr;
    QVBoxLayout *m_handoffSlot = nullptr;
};
