#include "UI/Editors/ThumbnailView.h"

#include "UI/Icons/SymbolIcon.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace {

constexpr qreal cornerRadius = 6;

QImage decodeFilling(const QString &path, QSize target)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid()) {
        const QSize filling = original.scaled(target, Qt::KeepAspectRatioByExpanding);
        // Decoding straight at the shown size keeps big screenshots cheap.
        if (filling.width() < original.width())
            reader.setScaledSize(filling);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    image = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return image.copy((image.width() - target.width()) / 2, (image.height() - target.height()) / 2,
        target.width(), target.height());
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
    m_watcher.setFuture(QtConcurrent::run([path, pixels] { return decodeFilling(path, pixels); }));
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
