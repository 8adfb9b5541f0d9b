#pragma once

#include "Documents/SOPStep.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QListWidget;
class QMenu;
class QToolButton;
class SOPEditorModel;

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

    SOPEditorModel *m_editor;
    QListWidget *m_list;
    QToolButton *m_add;
    QToolButton *m_moveUp;
    QToolButton *m_moveDown;
    QToolButton *m_duplicate;
    QToolButton *m_delete;
    bool m_syncing = false;
    // Changes while hidden are shown when the list comes back: no rows are
    // built in a widget tree that may be going away.
    bool m_stale = false;
    // Inside the list's own selection signal: rows are rebuilt after it returns.
    bool m_selecting = false;
    // The steps the rows show; edits elsewhere in the document leave the rows alone.
    std::optional<QList<SOPStep>> m_shownSteps;
};
