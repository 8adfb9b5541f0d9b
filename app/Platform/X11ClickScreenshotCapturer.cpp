#include "Platform/X11ClickScreenshotCapturer.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Platform/X11DisplayLayout.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

struct Connection
{
    xcb_connection_t *c = nullptr;
    xcb_screen_t *screen = nullptr;
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
};

void logFailure(const QString &reason)
{
    TandrelLog::line(QStringLiteral("click screenshot capture failed: %1").arg(reason));
}

// How the server lays out pixels of a depth in a ZPixmap: bits each, rows padded to.
struct PixelFormat
{
    int bitsPerPixel = 0;
    int scanlinePad = 0;
};

PixelFormat pixelFormat(xcb_connection_t *c, uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return { it.data->bits_per_pixel, it.data->scanline_pad };
    }
    return {};
}

const xcb_visualtype_t *rootVisual(const xcb_screen_t *screen)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data;
        }
    }
    return nullptr;
}

// One colour channel of a pixel, by its mask, widened or narrowed to 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    const int shift = __builtin_ctz(mask);
    const int width = __builtin_popcount(mask);
    const uint32_t value = (pixel & mask) >> shift;
    if (width >= 8)
        return value >> (width - 8);
    const uint32_t most = (1u << width) - 1;
    return (value * 255 + most / 2) / most;
}

// The area of the root window as a 32-bit image, from whatever true-colour
// layout the server keeps: 24 bits in 32 as most do, 16 bits (5-6-5) as a
// screen of a remote or older session does, in either byte order.
QImage grab(const Connection &connection, const QRect &area, QString &error)
{
    const xcb_visualtype_t *visual = rootVisual(connection.screen);
    const uint8_t depth = connection.screen->root_depth;
    const PixelFormat format = pixelFormat(connection.c, depth);
    const bool masked = visual && visual->red_mask && visual->green_mask && visual->blue_mask;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || !masked
        || (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) || format.scanlinePad % 8 != 0
        || format.scanlinePad == 0) {
        error = QStringLiteral("unsupported screen pixel format (depth %1)").arg(depth);
        return {};
    }
    xcb_generic_error_t *xError = nullptr;
    auto reply = own(xcb_get_image_reply(connection.c,
        xcb_get_image(connection.c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.screen->root,
            static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
            static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u),
        &xError));
    if (!reply) {
        error = xError ? QStringLiteral("X error %1 reading the screen").arg(xError->error_code)
                       : QStringLiteral("the display connection was lost");
        std::free(xError);
        return {};
    }
    const int bytesPerPixel = format.bitsPerPixel / 8;
    const qsizetype pad = format.scanlinePad;
    const qsizetype stride = (qsizetype(area.width()) * format.bitsPerPixel + pad - 1) / pad * pad / 8;
    const int length = xcb_get_image_data_length(reply.get());
    if (length < stride * area.height()) {
        error = QStringLiteral("the screen image came back short");
        return {};
    }
    const bool mostSignificantFirst = xcb_get_setup(connection.c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    QImage image(area.width(), area.height(), QImage::Format_ARGB32_Premultiplied);
    const uint8_t *source = xcb_get_image_data(reply.get());
    for (int y = 0; y < area.height(); ++y) {
        auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
        const uint8_t *in = source + y * stride;
        for (int x = 0; x < area.width(); ++x, in += bytesPerPixel) {
            uint32_t pixel = 0;
            for (int b = 0; b < bytesPerPixel; ++b) {
                const int byte = mostSignificantFirst ? b : bytesPerPixel - 1 - b;
                pixel = (pixel << 8) | in[byte];
            }
            row[x] = 0xff000000u | channel(pixel, visual->red_mask) << 16 | channel(pixel, visual->green_mask) << 8
                | channel(pixel, visual->blue_mask); // the pad bits are not alpha
        }
    }
    return image;
}

// X draws no pointer into GetImage; XFixes hands out its picture and place.
void drawPointer(const Connection &connection, QImage &image, const QPoint &areaOrigin)
{
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection.c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    auto version = own(xcb_xfixes_query_version_reply(connection.c,
        xcb_xfixes_query_version(connection.c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (!version)
        return;
    auto cursor = own(
        xcb_xfixes_get_cursor_image_reply(connection.c, xcb_xfixes_get_cursor_image(connection.c), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return;
    const uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
    const QImage picture(reinterpret_cast<const uchar *>(pixels), cursor->width, cursor->height,
        cursor->width * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) - areaOrigin, picture);
}

} // namespace

X11ClickScreenshotCapturer::X11ClickScreenshotCapturer(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

QFuture<std::optional<ClickScreenshot>> X11ClickScreenshotCapturer::captureClick(
    const QString &sessionFolder, int index, QPointF point)
{
    return QtConcurrent::run([display = m_displayName, sessionFolder, index, point] {
        return captureClickNow(display, sessionFolder, index, point);
    });
}

QFuture<std::optional<ClickScreenshot>> X11ClickScreenshotCapturer::captureClickThen(
    const QString &sessionFolder, int index, QPointF point, const QList<QRect> &ringsGone,
    std::function<void()> screenRead)
{
    QObject *mainThread = QCoreApplication::instance();
    auto onMainThread = [mainThread, screenRead = std::move(screenRead)] {
        if (mainThread)
            QMetaObject::invokeMethod(mainThread, screenRead, Qt::QueuedConnection);
    };
    return QtConcurrent::run([display = m_displayName, sessionFolder, index, point, onMainThread, ringsGone] {
        return captureClickNow(display, sessionFolder, index, point, onMainThread, ringsGone);
    });
}

void X11ClickScreenshotCapturer::drawRing(QImage &image, QPointF centre)
{
    const QColor red(255, 59, 48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(centre.x() - 30, centre.y() - 30, 60, 60);
    QColor disc = red;
    disc.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(square);
    QColor outer = red;
    outer.setAlphaF(0.9f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(outer, 6));
    painter.drawEllipse(square);
    QColor white(Qt::white);
    white.setAlphaF(0.95f);
    painter.setPen(QPen(white, 2));
    painter.drawEllipse(square.adjusted(8, 8, -8, -8));
}

bool X11ClickScreenshotCapturer::showsRing(const QImage &image, QPoint centre)
{
    constexpr int angles = 72;
    int inside = 0;
    int red = 0;
    for (int radius = 36; radius <= 41; ++radius) {
        for (int step = 0; step < angles; ++step) {
            const double angle = 2 * M_PI * step / angles;
            const QPoint at
                = centre + QPoint(qRound(radius * std::cos(angle)), qRound(radius * std::sin(angle)));
            if (!image.rect().contains(at))
                continue;
            ++inside;
            const QColor c = image.pixelColor(at);
            red += c.red() >= 170 && c.green() <= 130 && c.blue() <= 130;
        }
    }
    return inside > 0 && red * 2 >= inside;
}

std::optional<ClickScreenshot> X11ClickScreenshotCapturer::captureClickNow(const QByteArray &displayName,
    const QString &sessionFolder, int index, QPointF point, const std::function<void()> &screenRead,
    const QList<QRect> &ringsGone)
{
    // Told once, however the reading ends.
    std::unique_ptr<const std::function<void()>, void (*)(const std::function<void()> *)> readDone(
        &screenRead, [](const std::function<void()> *done) {
            if (*done)
                (*done)();
        });
    Connection connection;
    int screenNumber = 0;
    connection.c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection.c)) {
        logFailure(QStringLiteral("cannot connect to the display"));
        return std::nullopt;
    }
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection.c));
    for (int i = 0; i < screenNumber && roots.rem; ++i)
        xcb_screen_next(&roots);
    connection.screen = roots.rem ? roots.data : nullptr;
    if (!connection.screen)
        return std::nullopt;

    // The monitor the click landed on, so the ring is always inside the picture.
    const std::optional<QRect> area = X11DisplayLayout::screenContaining(point.toPoint(), displayName);
    if (!area || area->isEmpty())
        return std::nullopt;
    QString error;
    QImage image = grab(connection, *area, error);
    // An earlier click's ring belongs to that click's picture only.
    const auto earlierRingShows = [&] {
        for (const QRect &ring : ringsGone) {
            if (area->intersects(ring) && showsRing(image, ring.center() - area->topLeft()))
                return true;
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (!image.isNull() && earlierRingShows()) {
        if (waited.elapsed() > ringLingerMs) {
            TandrelLog::line(QStringLiteral("click screenshot %1: an earlier ring still shows").arg(index));
            break;
        }
        QThread::msleep(10);
        image = grab(connection, *area, error);
    }
    readDone.reset();
    if (image.isNull()) {
        logFailure(error);
        return std::nullopt;
    }
    drawPointer(connection, image, area->topLeft());
    drawRing(image, point - QPointF(area->topLeft()));

    const QString folder = QDir(sessionFolder).filePath(QStringLiteral("clicks"));
    try {
        RecordFile::makeFolder(folder);
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to create clicks folder: ") + error.description());
        return std::nullopt;
    }
    const QString path = QDir(folder).filePath(QString::asprintf("click-%03d.png", index));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    try {
        RecordFile::writeAtomically(path, png);
    } catch (const TandrelError &error) {
        logFailure(error.description());
        return std::nullopt;
    }
    return ClickScreenshot { path, image.width(), image.height() };
}
