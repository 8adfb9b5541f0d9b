#pragma once

#include "Documents/SOPStep.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QMenu;
class QToolButton;
class SOPEditorModel;
class StatusLine;

// The left column of the SOP editor: the steps in document order with their
// numbers, a context menu on every row that acts on that row, and the strip
// of step commands. It keeps no state: everything is read from the model
// and every command is one model operation.
class SOPStepList : public QWidget
{
    Q_OBJECT

public:
    explicit SOPStepList(SOPEditorModel *editor, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }
    QToolButton *addButton() const { return m_add; }
    QToolButton *moveUpButton() const { return m_moveUp; }
    QToolButton *moveDownButton() const { return m_moveDown; }
    QToolButton *duplicateButton() const { return m_duplicate; }
    QToolButton *deleteButton() const { return m_delete; }

    // The context menu of the row showing `stepID`; its actions act on that step.
    QMenu *contextMenuFor(const QString &stepID, QWidget *parent);
    // What the last step command did, as shown under the steps and spoken.
    QString statusText() const;
    // Tests answer the delete question through it instead of a dialog.
    void setDeleteConfirmation(std::function<bool(const QString &stepName)> confirm)
    {
        m_confirmDelete = std::move(confirm);
    }

signals:
    // The user moved to a step with the keyboard (the focus stays in the list)
    // or opened one with a click, Return or a double-click (its fields take the focus).
    void stepBrowsed(const QString &stepID);
    void stepOpened(const QString &stepID);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void syncSelection();
    void updateCommands();
    // The step commands, from the strip and the rows' menus alike: each says what it did.
    void moveStep(const QString &id, qint64 offset);
    void duplicateStep(const QString &id);
    void setStepIncluded(const QString &id, bool included);
    void deleteStep(const QString &id);
    // "step 2, Open the order", as the steps are now; empty when the step is gone.
    QString stepName(const QString &id) const;

    SOPEditorModel *m_editor;
    QListWidget *m_list;
    QToolButton *m_add;
    QToolButton *m_moveUp;
    QToolButton *m_moveDown;
    QToolButton *m_duplicate;
    QToolButton *m_delete;
    StatusLine *m_status;
    std::function<bool(const QString &stepName)> m_confirmDelete;
    bool m_syncing = false;
    // Changes while hidden are shown when the list comes back: no rows are
    // built in a widget tree that may be going away.
    bool m_stale = false;
    // Inside the list's own selection signal: rows are rebuilt after it returns.
    bool m_selecting = false;
    // The steps the rows show; edits elsewhere in the document leave the rows alone.
    std::optional<QList<SOPStep>> m_shownSteps;
};
