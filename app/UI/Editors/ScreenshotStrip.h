#pragma once

#include "Library/Session.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class ThumbnailView;

// The click screenshots of a review brief, or the web pins of a browser
// review brief, as thumbnails in file-name order with their numbers. Hidden
// when there are none.
class ScreenshotStrip : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenshotStrip(QWidget *parent = nullptr);

    // Lists the folder again; the cells are rebuilt only when the list changed.
    void showSession(const Session &session);

    const QStringList &files() const { return m_files; }
    QLabel *titleLabel() const { return m_title; }
    QStringList captions() const;
    const QList<ThumbnailView *> &thumbnails() const { return m_thumbnails; }

private:
    QLabel *m_title;
    QWidget *m_cells;
    QHBoxLayout *m_cellLayout;
    QStringList m_files;
    bool m_webPins = false;
    QList<ThumbnailView *> m_thumbnails;
    QList<QLabel *> m_captions;
};
