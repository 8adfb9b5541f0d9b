#include "UI/Editors/ThumbnailView.h"

#include "Core/ShownFile.h"
#include "UI/Icons/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

constexpr qreal cornerRadius = 6;

QImage decodeFilling(const QString &path, QSize target)
{
    QImage image = ShownFile::image(path, target);
    if (image.isNull())
        return {};
    image = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - target.width()) / 2, (image.height() - target.height()) / 2,
        target.width(), target.height());
}

// The thumbnails' own workers: a slow disk holds up thumbnails only, never
// work that painting or the rest of the application waits on in Qt's
// global pool.
QThreadPool &thumbnailPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        made->setObjectName(QStringLiteral("thumbnails"));
        return made;
    }();
    return *pool;
}

} // namespace

ThumbnailView::ThumbnailView(QSize size, QString placeholderSymbol, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_placeholderSymbol(std::move(placeholderSymbol))
{
    setFixedSize(size);
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
        // A watcher emptied for a path-less placeholder finishes too, with no result.
        if (!m_loading || m_watcher.future().resultCount() == 0)
            return;
        m_image = m_watcher.result();
        m_loading = false;
        update();
        emit loaded();
    });
}

void ThumbnailView::setFile(const QString &path)
{
    m_file = path;
    m_image = QImage();
    update();
    m_loading = !path.isEmpty();
    if (path.isEmpty()) {
        m_watcher.setFuture(QFuture<QImage>());
        emit loaded();
        return;
    }
    const QSize pixels = m_size * devicePixelRatioF();
    m_watcher.setFuture(QtConcurrent::run(&thumbnailPool(), [path, pixels] { return decodeFilling(path, pixels); }));
}

void ThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(rounded);
    if (!m_image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), m_image);
        return;
    }
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.12);
    painter.fillRect(rect(), fill);
    if (!m_placeholderSymbol.isEmpty()) {
        const int side = std::min(24, std::min(width(), height()) / 2);
        const QRect symbol(QPoint(0, 0), QSize(side, side));
        painter.setOpacity(0.6);
        SymbolIcon::icon(m_placeholderSymbol)
            .paint(&painter, symbol.translated(rect().center() - symbol.center()));
    }
}
