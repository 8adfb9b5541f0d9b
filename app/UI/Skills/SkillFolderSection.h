#pragma once

#include <QWidget>

class QPushButton;
class QSplitter;
class SkillFilePane;
class SkillFileTreeView;

// The editor's "Skill folder" section: the package's entry buttons (new file,
// new folder, rename, delete, reveal) over the file tree beside the selected
// entry's pane. The buttons only ask; the editor decides and acts.
class SkillFolderSection : public QWidget
{
    Q_OBJECT

public:
    explicit SkillFolderSection(QWidget *parent = nullptr);

    SkillFileTreeView *tree() const { return m_tree; }
    SkillFilePane *pane() const { return m_pane; }
    QPushButton *renameButton() const { return m_rename; }
    QPushButton *deleteButton() const { return m_delete; }

    // Rename and delete apply to entries other than SKILL.md.
    void setEntryActionsEnabled(bool enabled);
    // A narrow editor puts the file list above the file rather than squeeze both side by side.
    void setStacked(bool stacked);

signals:
    void newFileRequested();
    void newFolderRequested();
    void renameRequested();
    void deleteRequested();
    void revealRequested();

private:
    SkillFileTreeView *m_tree;
    SkillFilePane *m_pane;
    QSplitter *m_split;
    QPushButton *m_rename;
    QPushButton *m_delete;
};
