#pragma once

#include <QWidget>

class LibraryModel;
class PromptEditorView;
class PromptListView;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class UnavailableContentView;

// The prompts screen: the prompt list beside the prompt editor for the
// selected prompt, or "Pick a prompt". One editor serves every prompt.
class PromptsHomeView : public QWidget
{
    Q_OBJECT

public:
    explicit PromptsHomeView(LibraryModel *library, QWidget *parent = nullptr);

    PromptListView *list() const { return m_list; }
    PromptEditorView *editor() const { return m_editor; }
    bool showsPlaceholder() const;
    // Vertical when the list sits above the editor (a narrow window).
    QSplitter *split() const { return m_split; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void followSelection();
    void arrangeSplit();

    LibraryModel *m_library;
    QScrollArea *m_scroll;
    QSplitter *m_split;
    bool m_arranged = false;
    PromptListView *m_list;
    QStackedWidget *m_detail;
    UnavailableContentView *m_placeholder;
    PromptEditorView *m_editor;
};
