#pragma once

#include "UI/Skills/PublishSheetFactory.h"

#include <QWidget>

class LibraryModel;
class QSplitter;
class QStackedWidget;
class SkillEditorView;
class SkillsEmptyDetailView;
class SkillsListView;

// The skills screen of the main window: the skills list for the selection's
// scope beside the skill editor (a skill or one of its files selected) or
// "Pick a skill". Follows the library's selection itself; the editor is kept
// while the selection moves between skills and files.
class SkillsHomeView : public QWidget
{
    Q_OBJECT

public:
    explicit SkillsHomeView(LibraryModel *library, QWidget *parent = nullptr);

    void setPublishSheetFactory(PublishSheetFactory factory);

    SkillsListView *list() const { return m_list; }
    SkillEditorView *editor() const { return m_editor; }
    SkillsEmptyDetailView *emptyDetail() const { return m_emptyDetail; }
    QWidget *currentDetail() const;

private:
    void followSelection();

    LibraryModel *m_library;
    QSplitter *m_split;
    SkillsListView *m_list;
    QStackedWidget *m_detail;
    SkillEditorView *m_editor;
    SkillsEmptyDetailView *m_emptyDetail;
};
