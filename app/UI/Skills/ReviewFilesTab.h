#pragma once

#include "UI/Skills/ReviewDetailState.h"

#include <QWidget>

class CodeEditorView;
class ElidedLabel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class UnavailableContentView;
class TintedPanel;

// The quarantined package as a tree beside a read-only viewer of the selected
// file. It shows the detail's state and reports the user's picks.
class ReviewFilesTab : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewFilesTab(QWidget *parent = nullptr);

    void render(const ReviewDetailState &state);

    QTreeView *tree() const { return m_tree; }
    ElidedLabel *pathLabel() const { return m_path; }
    ElidedLabel *findingCaption() const { return m_caption; }
    TintedPanel *contextBox() const { return m_contextBox; }
    QLabel *contextLabel() const { return m_context; }
    CodeEditorView *editor() const { return m_editor; }
    UnavailableContentView *folderState() const { return m_folder; }
    UnavailableContentView *unavailableState() const { return m_unavailable; }
    QPushButton *revealButton() const { return m_reveal; }
    // Which body shows: "folder", "unavailable" or "editor".
    QString shownBody() const;

signals:
    void pathPicked(const QString &relativePath);
    void selectedTextChanged(const QString &text);
    void revealRequested();

private:
    void fillTree(const QList<ReviewFileNode> &tree);
    void selectTreeRow(const std::optional<QString> &path);

    QTreeView *m_tree;
    QStandardItemModel *m_model;
    QList<ReviewFileEntry> m_shownEntries;
    bool m_treeFilled = false;
    QLabel *m_pathIcon;
    ElidedLabel *m_path;
    ElidedLabel *m_caption;
    TintedPanel *m_contextBox;
    QLabel *m_context;
    QStackedWidget *m_body;
    UnavailableContentView *m_folder;
    QWidget *m_unavailableBox;
    UnavailableContentView *m_unavailable;
    QPushButton *m_reveal;
    CodeEditorView *m_editor;
    bool m_updating = false;
};
