#pragma once

#include "UI/Library/LibraryStyle.h"

#include <QWidget>

class QLabel;

// The content of one sidebar row: a symbol, a title with an optional caption
// line below, and an optional trailing text. It takes no mouse input, so the
// whole row belongs to the list (clicks, highlight, tooltip, context menu).
class SidebarRowWidget : public QWidget
{
    Q_OBJECT

public:
    SidebarRowWidget(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    void setCaption(const QString &text, LibraryStyle::Tone tone, bool monospaced = false);
    void setTrailing(const QString &text);
    void setSymbolTone(LibraryStyle::Tone tone);
    void setLeadingIndent(int px);

    QString title() const;
    QString caption() const;
    LibraryStyle::Tone captionTone() const;
    QString trailing() const;
    QString symbol() const { return m_symbolName; }

private:
    QString m_symbolName;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_caption;
    QLabel *m_trailing;
};
