#pragma once

#include "UI/Skills/EntryHeaderView.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class DraftRecoveryNotice;
class EntryFieldsForm;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class UnavailableContentView;

// The layout a skill or prompt editor shares: "<Kind> not found" in place of
// an entry that is gone; otherwise the toolbar buttons on the right, the
// kept-edits notice, the header and, scrolling below it, the metadata form
// followed by the editor's own content.
class EntryEditorFrame : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        QString notFoundTitle;
        // "skill" or "prompt", for the kept-edits notice.
        QString noun;
        EntryHeaderView::MarkerStyle marker;
        QString namePlaceholder;
        std::function<QStringList()> collectionNames;
        bool scrollBarAlwaysOn = false;
    };
    // Makes the toolbar's buttons, left to right, as children of the given page.
    using ToolbarButtons = std::function<QList<QPushButton *>(QWidget *page)>;

    EntryEditorFrame(const Look &look, const ToolbarButtons &toolbarButtons, QWidget *parent = nullptr);

    // Adds below the form; widgets are made as children of content().
    void addContent(QWidget *widget, int stretch = 0);
    void addContentStretch();
    QWidget *content() const { return m_content; }

    // The entry page when found, else "not found".
    void showEntry(bool found);
    bool showsNotFound() const;

    DraftRecoveryNotice *recoveryNotice() const { return m_recoveryNotice; }
    EntryHeaderView *header() const { return m_header; }
    EntryFieldsForm *form() const { return m_form; }

private:
    QStackedWidget *m_pages;
    UnavailableContentView *m_notFound;
    QWidget *m_editor;
    DraftRecoveryNotice *m_recoveryNotice;
    EntryHeaderView *m_header;
    QWidget *m_content;
    QVBoxLayout *m_contentLayout;
    EntryFieldsForm *m_form;
};
