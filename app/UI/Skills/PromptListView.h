#pragma once

#include "UI/Access/StatusLine.h"
#include "UI/Skills/PromptListRow.h"
#include "UI/Skills/PromptScope.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "UI/Library/NameSheet.h"

class LibraryModel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

// The prompt list: title, filter field, scope rows (all, favourites, each
// collection and tag, with counts) and the prompts of the chosen scope. The
// highlighted prompt is the library's selection; a click navigates to it.
class PromptListView : public QWidget
{
    Q_OBJECT

public:
    explicit PromptListView(LibraryModel *library, QWidget *parent = nullptr);

    void setScope(const PromptScope &scope);
    const PromptScope &scope() const { return m_scope; }
    // A click on a row.
    void activate(int row);
    QMenu *contextMenuFor(int row, QWidget *parent);

    const QList<PromptListRow> &rows() const { return m_rows; }
    QListWidget *list() const { return m_list; }
    QLineEdit *filterField() const { return m_filter; }
    QPushButton *newPromptButton() const { return m_newPrompt; }
    QPushButton *newCollectionButton() const { return m_newCollection; }
    NameSheet *newCollectionSheet() const { return m_collectionSheet; }
    // The row of the highlighted prompt, -1 when none.
    int highlightedRow() const;
    // The failure of the list's last action, empty when it succeeded.
    QString errorText() const;
    // What the list's last action did or why it failed, as shown and spoken.
    QString statusText() const;
    StatusLine *errorLabel() const { return m_error; }
    // Shows and speaks what an action on a prompt did (one the editor took, too).
    void reportResult(const QString &result) { showOutcome(true, result); }
    // Tests answer the delete question through it instead of a dialog.
    void setQuestionRunner(UnsavedChangesQuestion::Runner runner) { m_questionRunner = std::move(runner); }

signals:
    // A prompt was made from New Prompt: its editor takes the keys.
    void promptCreated(const QString &slug);

private:
    void rebuild();
    void keepCurrentRow(const QString &identity, const QString &words, int row);
    void followSelection();
    // Shows the newly selected prompt: the whole library when the scope hides
    // it, its row scrolled into view.
    void revealPendingPrompt();
    void presentNewCollection();
    void showContextMenu(const QPoint &position);
    // Shows the library's error after a failed action; after a success what
    // it did, or nothing.
    void showOutcome(bool succeeded, const QString &result = QString());
    void deletePrompt(const Prompt &prompt);

    LibraryModel *m_library;
    PromptScope m_scope = PromptScope::all();
    QList<PromptListRow> m_rows;
    // Found once per change, not once per painted row.
    int m_highlightedRow = -1;
    QString m_followedSlug;
    // The newly selected prompt, until its row is shown.
    std::optional<QString> m_pendingReveal;
    QLineEdit *m_filter;
    QPushButton *m_newPrompt;
    QPushButton *m_newCollection;
    QListWidget *m_list;
    StatusLine *m_error;
    QPointer<NameSheet> m_collectionSheet;
    UnsavedChangesQuestion::Runner m_questionRunner;
};
