#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>

// A screenshot at a fixed size: scaled to fill and cropped, with rounded
// corners. The file is decoded at the shown size on the thumbnails' own
// worker threads, so a strip of large screenshots never holds the window up;
// only a regular file is read (ShownFile). A file that does not
// decode shows a grey placeholder, with a symbol when one is given.
class ThumbnailView : public QWidget
{
    Q_OBJECT

public:
    ThumbnailView(QSize size, QString placeholderSymbol, QWidget *parent = nullptr);

    // An empty path shows the placeholder at once.
    void setFile(const QString &path);
    const QString &file() const { return m_file; }
    bool isLoading() const { return m_loading; }
    bool hasImage() const { return !m_image.isNull(); }

    QSize sizeHint() const override { return m_size; }

signals:
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_size;
    QString m_placeholderSymbol;
    QString m_file;
    QImage m_image;
    bool m_loading = false;
    QFutureWatcher<QImage> m_watcher;
};
