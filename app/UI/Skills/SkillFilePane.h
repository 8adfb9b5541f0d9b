#pragma once

#include "Library/SkillFileLanguage.h"

#include <QWidget>

class CodeEditorView;
class ElidedLabel;
class QLabel;
class QStackedWidget;
class UnavailableContentView;

// The selected package entry: its path above either the text editor, "Folder
// selected", or "Preview unavailable" with the reason and a reveal button.
// It keeps no text of its own: the owner holds the drafts and hears every edit.
class SkillFilePane : public QWidget
{
    Q_OBJECT

public:
    explicit SkillFilePane(QWidget *parent = nullptr);

    void showFolder(const QString &relativePath);
    void showUnavailable(const QString &relativePath, const QString &reason);
    void showText(const QString &relativePath, SkillFileLanguage language, const QString &text);
    // The shown text changed outside the editor (the stored file was reloaded).
    void replaceText(const QString &text);
    void setUnsavedShown(bool shown);

    // "editor", "folder", "unavailable".
    QString state() const;
    QString header() const;
    bool unsavedShown() const;
    CodeEditorView *editor() const { return m_editor; }
    UnavailableContentView *unavailable() const { return m_unavailable; }

signals:
    void textEdited(const QString &text);
    void selectedTextChanged(const QString &text);
    // "Reveal in Files" under an entry that cannot be shown.
    void revealRequested();

private:
    void setHeader(const QString &relativePath, bool isFolder);

    QLabel *m_headerIcon;
    ElidedLabel *m_header;
    QLabel *m_unsaved;
    QStackedWidget *m_pages;
    UnavailableContentView *m_folderSelected;
    CodeEditorView *m_editor;
    QWidget *m_unavailablePage;
    UnavailableContentView *m_unavailable;
};
