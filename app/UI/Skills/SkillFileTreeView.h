#pragma once

#include "UI/Access/FocusTruthfulTreeView.h"

#include <QString>

#include <optional>

class SkillFileTreeModel;

// A skill package's files as a tree: each row has a reveal symbol, and the
// context menu reveals the row's entry too. It never changes the selection by
// itself: a click is a request, and the owner answers with showPackage.
class SkillFileTreeView : public FocusTruthfulTreeView
{
    Q_OBJECT

public:
    explicit SkillFileTreeView(QWidget *parent = nullptr);

    SkillFileTreeModel *fileModel() const { return m_model; }

    // Lists the package again (nothing for none), keeps the folders that were
    // open, and shows selectedPath as the current row.
    void showPackage(const std::optional<QString> &slug, const QString &selectedPath);

signals:
    // The user picked a row.
    void fileRequested(const QString &relativePath);
    // A row's reveal symbol or menu, with the entry's location on disk.
    void revealRequested(const QString &location);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showContextMenu(const QPoint &position);

    SkillFileTreeModel *m_model;
    // The owner's own selection is being shown: no request goes out.
    bool m_syncing = false;
};
