#pragma once

#include "Documents/SOPDocument.h"
#include "Library/Session.h"

#include <QScrollArea>

#include <optional>

class SOPPreviewStep;

// The SOP as a finished, read-only page: title, purpose, lists, the included
// steps numbered 1, 2, 3 without gaps, notes and source media. Renders the
// document it is given (saved or not); reads only step screenshots.
class SOPPreview : public QScrollArea
{
    Q_OBJECT

public:
    SOPPreview(const Session &session, QWidget *parent = nullptr);

    // Rebuilds the page.
    void setDocument(const std::optional<SOPDocument> &document);

    QList<SOPPreviewStep *> cards() const;
    // Every text on the page, top to bottom (for tests and accessibility checks).
    QStringList texts() const;

private:
    QWidget *listSection(const QString &title, const QStringList &items, QWidget *parent) const;
    QWidget *sourceMediaSection(const SOPSourceMedia &media, QWidget *parent) const;

    Session m_session;
};
