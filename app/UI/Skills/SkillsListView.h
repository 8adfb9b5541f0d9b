#pragma once

#include "UI/Skills/SkillsCatalog.h"
#include "UI/Skills/SkillsListDelegate.h"
#include "UI/Skills/SkillsListRows.h"
#include "UI/Skills/SkillsScope.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ElidedLabel;
class LibraryModel;
#include "UI/Library/NameSheet.h"
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class SkillsListModel;
class StatusLine;

// The skills list of the main window for one scope: a header (title,
// subtitle, the view menu, the filter field), then bundle and source sections
// (whole vault) or one flat list, each skill a package row that opens into
// its files; or an explanation when there is nothing to show. Selection and
// navigation go through the library; the list itself only keeps its filter
// text and what is open.
class SkillsListView : public QWidget
{
    Q_OBJECT

public:
    using RevealAction = std::function<void(const QString &path)>;

    explicit SkillsListView(LibraryModel *library, QWidget *parent = nullptr);

    void setScope(const SkillsScope &scope);
    const SkillsScope &scope() const { return m_scope; }
    void setRevealAction(RevealAction reveal) { m_reveal = std::move(reveal); }

    // --- Operations (the rows' clicks and menus call these) ---
    void toggleBundle(const QString &name);
    void toggleSource(const QString &id);
    void toggleSkill(const QString &slug);
    void toggleFileNode(const QString &key);
    // A click on a row, on its chevron or elsewhere.
    void activate(int row, SkillsListDelegate::Part part);
    // The row's context menu (owned by the caller), none for headers.
    QMenu *contextMenuFor(int row, QWidget *parent);

    // --- What is shown (tests read these) ---
    SkillsListModel *listModel();
    QListView *listView() const { return m_list; }
    QLineEdit *filterField() const { return m_filter; }
    QPushButton *viewMenuButton() const { return m_viewButton; }
    QMenu *viewMenu() const { return m_viewMenu; }
    QPushButton *newSkillButton() const { return m_newSkill; }
    QPushButton *newCollectionButton() const { return m_newCollection; }
    NameSheet *newCollectionSheet() const { return m_collectionSheet; }
    bool showsEmptyState();
    QString titleText() const;
    QString subtitleText() const;
    QString emptyHeadingText() const;
    QString emptyExplanationText() const;
    // The lists as derived now.
    SkillsListSections sections();
    // What the list's last action did, or why it failed, as shown and spoken.
    QString statusText() const;
    StatusLine *statusLine() const { return m_status; }
    // Shows and speaks what an action on a skill did (one the editor took, too).
    void reportResult(const QString &result);
    // Tests answer the delete question through it instead of a dialog.
    void setQuestionRunner(UnsavedChangesQuestion::Runner runner) { m_questionRunner = std::move(runner); }

signals:
    // A skill was made from New Skill: its editor takes the keys.
    void skillCreated(const QString &slug);

private:
    void libraryChanged();
    void refreshNow();
    void rebuildRows();
    // Opens the section holding the skill waiting to be shown and scrolls its
    // row into view, once the list holds it.
    void revealPendingSkill();
    void refreshHeader();
    void rebuildViewMenu();
    void presentNewCollection();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showContextMenu(const QPoint &position);
    void createSkill();
    void toggleFavourite(const QString &slug);
    void deleteSkill(const QString &slug);
    // The library's error after a failed action; after a success what it did.
    void showOutcome(bool succeeded, const QString &result);

    LibraryModel *m_library;
    SkillsScope m_scope = SkillsScope::all();
    SkillsCatalog m_catalog;
    bool m_catalogStale = true;
    bool m_refreshQueued = false;
    SkillsListRows::Expansion m_expansion;
    // The newly selected skill, until its row is shown.
    std::optional<QString> m_pendingReveal;
    RevealAction m_reveal;

    ElidedLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_viewButton;
    QMenu *m_viewMenu;
    QLineEdit *m_filter;
    QPushButton *m_newSkill;
    QPushButton *m_newCollection;
    QStackedWidget *m_content;
    QListView *m_list;
    SkillsListModel *m_model;
    QWidget *m_empty;
    QLabel *m_emptyHeading;
    QLabel *m_emptyExplanation;
    QPointer<NameSheet> m_collectionSheet;
    StatusLine *m_status;
    UnsavedChangesQuestion::Runner m_questionRunner;
};
