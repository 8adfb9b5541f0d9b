#include "Support/DrawnText.h"

#include "Support/ColourContrast.h"
#include "Support/X11Windows.h"

#include <QGuiApplication>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace tandrel::test {
namespace {

// WCAG's least contrast for body text: below it a notice is not read.
constexpr double kReadableContrast = 4.5;
// A glyph pixel this close to what lies under it is hidden, not faint.
constexpr double kGlimpsed = 2.0;
// A line of text shorter than this many pixels is not read, whatever its colour.
constexpr qreal kSmallestReadableLine = 7;

// One text item as the painter handed it over, with where its glyphs fall.
struct TextItemSeen
{
    DrawnTextRun run;
    qreal lineHeight = 0; // device pixels from ascent to descent
    QRect box; // device pixels its glyphs can touch
    QImage ink; // the glyphs' coverage alone, in opaque black, placed at box's corner
};

// The painter's engine for a QPaintDevice of our own. It keeps every text item
// the painter draws and, given an image, draws everything on it as the raster
// engine would, with the same state: what the painting looks like, made
// by the same calls. Text items whose index is in `left out` are not drawn.
class ReplicaEngine : public QPaintEngine
{
public:
    ReplicaEngine(QImage *image, QSet<int> leftOut)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_leftOut(std::move(leftOut))
    {
        if (image) {
            m_out.begin(image);
            m_out.setBackgroundMode(Qt::TransparentMode); // QPainter fills text backgrounds itself first
        }
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform)
            m_matrix = state.transform();
        if (!m_out.isActive())
            return;
        // The transform first: a clip arrives in the coordinates of the transform it was set under.
        if (dirty & DirtyTransform)
            m_out.setTransform(m_matrix);
        if (dirty & DirtyPen)
            m_out.setPen(state.pen());
        if (dirty & DirtyBrush)
            m_out.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin)
            m_out.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground)
            m_out.setBackground(state.backgroundBrush());
        if (dirty & DirtyFont)
            m_out.setFont(state.font());
        if (dirty & DirtyClipRegion)
            m_out.setClipRegion(state.clipRegion(), state.clipOperation());
        if (dirty & DirtyClipPath)
            m_out.setClipPath(state.clipPath(), state.clipOperation());
        if (dirty & DirtyClipEnabled)
            m_out.setClipping(state.isClipEnabled());
        if (dirty & DirtyHints) {
            m_out.setRenderHints(m_out.renderHints(), false);
            m_out.setRenderHints(state.renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            m_out.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            m_out.setOpacity(state.opacity());
    }

    void drawPixmap(const QRectF &r, const QPixmap &pixmap, const QRectF &source) override
    {
        forward([&](QPainter &out) { out.drawPixmap(r, pixmap, source); });
    }
    void drawImage(
        const QRectF &r, const QImage &image, const QRectF &source, Qt::ImageConversionFlags flags) override
    {
        forward([&](QPainter &out) { out.drawImage(r, image, source, flags); });
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &pixmap, const QPointF &offset) override
    {
        forward([&](QPainter &out) { out.drawTiledPixmap(r, pixmap, offset); });
    }
    void drawPath(const QPainterPath &path) override
    {
        forward([&](QPainter &out) { out.drawPath(path); });
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        forward([&](QPainter &out) {
            switch (mode) {
            case PolylineMode:
                out.drawPolyline(points, count);
                break;
            case ConvexMode:
                out.drawConvexPolygon(points, count);
                break;
            case WindingMode:
                out.drawPolygon(points, count, Qt::WindingFill);
                break;
            case OddEvenMode:
                out.drawPolygon(points, count, Qt::OddEvenFill);
                break;
            }
        });
    }
    void drawRects(const QRectF *rects, int count) override
    {
        forward([&](QPainter &out) { out.drawRects(rects, count); });
    }
    void drawLines(const QLineF *lines, int count) override
    {
        forward([&](QPainter &out) { out.drawLines(lines, count); });
    }
    void drawPoints(const QPointF *points, int count) override
    {
        forward([&](QPainter &out) { out.drawPoints(points, count); });
    }
    void drawEllipse(const QRectF &r) override
    {
        forward([&](QPainter &out) { out.drawEllipse(r); });
    }

    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const int index = int(seen.size());
        TextItemSeen text;
        text.run = { item.text(), painter()->transform().map(origin), item.descent() };
        text.lineHeight = m_matrix.map(QLineF(0, 0, 0, item.ascent() + item.descent())).length();
        if (m_out.isActive())
            placeInk(text, origin, item);
        seen.append(text);
        if (!m_leftOut.contains(index))
            forward([&](QPainter &out) { out.drawTextItem(origin, item); });
    }

    Type type() const override { return QPaintEngine::User; }

    void finish()
    {
        if (m_out.isActive())
            m_out.end();
    }

    QList<TextItemSeen> seen;

private:
    // The widget being drawn is confined to its region by the system clip,
    // which the painter leaves to the engine.
    template <typename Draw> void forward(const Draw &draw)
    {
        if (!m_out.isActive())
            return;
        const QRegion system = systemClip();
        if (system.isEmpty()) {
            draw(m_out);
            return;
        }
        m_out.save();
        const bool clipped = m_out.hasClipping();
        m_out.setTransform(QTransform());
        m_out.setClipRegion(system, clipped ? Qt::IntersectClip : Qt::ReplaceClip);
        m_out.setTransform(m_matrix);
        draw(m_out);
        m_out.restore();
    }

    // Where the glyphs fall and how much of each pixel they cover, drawn
    // alone in opaque black with the same transform and hints.
    void placeInk(TextItemSeen &text, const QPointF &origin, const QTextItem &item)
    {
        const qreal line = item.ascent() + item.descent();
        const QRectF around(
            origin.x() - line, origin.y() - item.ascent() - line, item.width() + 2 * line, 3 * line);
        const QRect box = m_matrix.mapRect(around).toAlignedRect();
        const QRect device
            = m_out.device() ? QRect(0, 0, m_out.device()->width(), m_out.device()->height()) : QRect();
        // Text blown up past the page cannot be read as text; its ink is not drawn.
        if (box.isEmpty()
            || qint64(box.width()) * box.height() > 4 * qint64(device.width()) * device.height())
            return;
        text.box = box;
        text.ink = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        text.ink.fill(Qt::transparent);
        QPainter ink(&text.ink);
        ink.setRenderHints(m_out.renderHints());
        ink.setTransform(m_matrix * QTransform::fromTranslate(-box.x(), -box.y()));
        ink.setPen(Qt::black);
        ink.drawTextItem(origin, item);
    }

    QSet<int> m_leftOut;
    QPainter m_out;
    QTransform m_matrix;
};

class ReplicaDevice : public QPaintDevice
{
public:
    ReplicaDevice(int width, int height, QImage *image, QSet<int> leftOut)
        : engine(image, std::move(leftOut))
        , m_width(width)
        , m_height(height)
    {
    }

    QPaintEngine *paintEngine() const override { return &engine; }

    mutable ReplicaEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_width;
        case PdmHeight:
            return m_height;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    int m_width;
    int m_height;
};

struct Replica
{
    QImage image;
    QList<TextItemSeen> seen;
};

QImage blankImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

Replica paintReplica(QWidget *window, const QSet<int> &leftOut)
{
    Replica replica { blankImage(window->size()), {} };
    ReplicaDevice device(window->width(), window->height(), &replica.image, leftOut);
    {
        QPainter painter(&device);
        window->render(&painter);
    }
    device.engine.finish();
    replica.seen = device.engine.seen;
    return replica;
}

// The same picture but for rounding: a path's edge can come out one step of
// colour apart when drawn through another engine's calls.
bool alike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(left[x]) - qRed(right[x])) > 2
                || std::abs(qGreen(left[x]) - qGreen(right[x])) > 2
                || std::abs(qBlue(left[x]) - qBlue(right[x])) > 2
                || std::abs(qAlpha(left[x]) - qAlpha(right[x])) > 2)
                return false;
        }
    }
    return true;
}

QStringList textsOf(const QList<TextItemSeen> &seen)
{
    QStringList texts;
    for (const TextItemSeen &text : seen)
        texts << text.run.text;
    return texts;
}

// Runs whose boxes do not meet can be left out of one painting together: a
// pixel's colour depends only on what is drawn over it.
QList<QSet<int>> apartGroups(const QList<TextItemSeen> &seen)
{
    QList<QSet<int>> groups;
    QList<QList<QRect>> boxes;
    for (int i = 0; i < seen.size(); ++i) {
        if (seen[i].ink.isNull())
            continue;
        const QRect box = seen[i].box.adjusted(-2, -2, 2, 2);
        qsizetype g = 0;
        for (; g < groups.size(); ++g) {
            if (std::none_of(
                    boxes[g].cbegin(), boxes[g].cend(), [&](const QRect &b) { return b.intersects(box); }))
                break;
        }
        if (g == groups.size()) {
            groups.append(QSet<int>());
            boxes.append(QList<QRect>());
        }
        groups[g].insert(i);
        boxes[g].append(box);
    }
    return groups;
}

QColor overBackdrop(QRgb premultiplied, const QColor &backdrop)
{
    const double alpha = qAlpha(premultiplied) / 255.0;
    const auto channel = [&](int value, double behind) {
        return std::clamp(value / 255.0 + (1 - alpha) * behind, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(channel(qRed(premultiplied), backdrop.redF())),
        float(channel(qGreen(premultiplied), backdrop.greenF())),
        float(channel(qBlue(premultiplied), backdrop.blueF())));
}

// The colour the glyph put on a pixel it covers by `coverage`, told from the
// pixel with and without it, against what is behind it there. A window that
// lets the desktop through is judged against a white and a black one both.
double inkContrastAt(QRgb with, QRgb without, double coverage)
{
    double least = 21;
    for (const QColor &backdrop : { QColor(Qt::white), QColor(Qt::black) }) {
        const QColor after = overBackdrop(with, backdrop);
        const QColor before = overBackdrop(without, backdrop);
        const auto unmix
            = [&](float a, float b) { return float(std::clamp(b + (a - b) / coverage, 0.0, 1.0)); };
        const QColor ink = QColor::fromRgbF(unmix(after.redF(), before.redF()),
            unmix(after.greenF(), before.greenF()), unmix(after.blueF(), before.blueF()));
        least = std::min(least, contrastRatio(ink, before));
    }
    return least;
}

// Whether a person reads this run: every glyph's pixels (told apart as
// columns of ink) carry enough contrast against what lies under them in
// the finished painting, with the run and without it.
bool readable(const TextItemSeen &text, const QImage &with, const QImage &without)
{
    if (text.run.text.trimmed().isEmpty())
        return true;
    if (text.ink.isNull() || text.lineHeight < kSmallestReadableLine)
        return false;
    const QImage &ink = text.ink;
    QList<int> columnCoverage(ink.width(), 0);
    for (int y = 0; y < ink.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(ink.constScanLine(y));
        for (int x = 0; x < ink.width(); ++x)
            columnCoverage[x] = std::max(columnCoverage[x], qAlpha(line[x]));
    }
    bool anyGlyph = false;
    for (int x0 = 0; x0 < ink.width();) {
        if (columnCoverage[x0] < 128) {
            ++x0;
            continue;
        }
        // One glyph, or glyphs that touch: columns of strong ink side by side.
        int x1 = x0;
        int most = 0;
        while (x1 < ink.width() && columnCoverage[x1] >= 128) {
            most = std::max(most, columnCoverage[x1]);
            ++x1;
        }
        anyGlyph = true;
        // The glyph's well-covered pixels, where its colour shows truest.
        const int core = std::min(153, most * 9 / 10);
        QList<double> contrasts;
        for (int y = 0; y < ink.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(ink.constScanLine(y));
            for (int x = x0; x < x1; ++x) {
                const int coverage = qAlpha(line[x]);
                if (coverage < core)
                    continue;
                const QPoint at = text.box.topLeft() + QPoint(x, y);
                contrasts << (with.rect().contains(at)
                        ? inkContrastAt(with.pixel(at), without.pixel(at), coverage / 255.0)
                        : 1.0);
            }
        }
        // Its colour, from the middle of its pixels; and hardly any of it hidden:
        // letters that touch are judged together, so a part covered must fail the
        // whole, not hide in the median.
        std::sort(contrasts.begin(), contrasts.end());
        if (contrasts[contrasts.size() / 2] < kReadableContrast
            || contrasts[contrasts.size() / 20] < kGlimpsed)
            return false;
        x0 = x1;
    }
    return anyGlyph;
}

} // namespace

QList<DrawnTextRun> drawnText(int width, int height, const std::function<void(QPainter &)> &paint)
{
    ReplicaDevice device(width, height, nullptr, {});
    {
        QPainter painter(&device);
        paint(painter);
    }
    QList<DrawnTextRun> runs;
    for (const TextItemSeen &text : device.engine.seen)
        runs << text.run;
    return runs;
}

namespace {

// The window's pixels as the screen shows them: faded by the window's opacity,
// the desktop showing through the rest.
QImage asComposited(QImage image, qreal windowOpacity)
{
    if (windowOpacity >= 1)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto fade = [&](int channel) { return qRound(channel * windowOpacity); };
            line[x] = qRgba(
                fade(qRed(line[x])), fade(qGreen(line[x])), fade(qBlue(line[x])), fade(qAlpha(line[x])));
        }
    }
    return image;
}

// The window's pixels that lie on a screen, in the window's coordinates. A run
// wholly off them is not read; one partly off is, as the test platform's
// nominal screen is often smaller than the windows tests open.
QRegion onScreens(QWidget *window)
{
    QRegion shown;
    for (const QScreen *screen : QGuiApplication::screens())
        shown += QRect(window->mapFromGlobal(screen->geometry().topLeft()), screen->geometry().size());
    return shown;
}

// Where a run's glyphs leave ink, in the window's device pixels: its box is
// where they could, a line's height wider on each side.
QRect inkBounds(const TextItemSeen &text)
{
    QRect inked;
    for (int y = 0; y < text.ink.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(text.ink.constScanLine(y));
        for (int x = 0; x < text.ink.width(); ++x) {
            if (qAlpha(line[x]) > 0)
                inked |= QRect(x, y, 1, 1);
        }
    }
    return inked.translated(text.box.topLeft());
}

// The other windows in the transient chain below `window`: it was opened over them.
bool opensOver(const QWindow *window, const QWindow *other)
{
    for (const QWindow *under = window->transientParent(); under; under = under->transientParent()) {
        if (under == other)
            return true;
    }
    return false;
}

// Where other windows lie over `window`, in its device pixels. Under X the
// server's stacking decides, whoever owns the windows above; elsewhere only
// our own windows exist, with no order to ask, so every other one shown
// counts as over it unless the window was opened over that one. None when
// the place of the window cannot be told: nothing is then read.
std::optional<QList<QRect>> windowsOver(QWidget *window)
{
    const qreal ratio = window->devicePixelRatioF();
    QList<QRect> over;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        X11Windows server;
        const auto inside = server.rectOnScreen(xcb_window_t(window->winId()));
        // Ours: the windows Qt made (a native child among them); any other inside ours is another client's.
        QSet<xcb_window_t> own;
        for (const QWindow *made : QGuiApplication::allWindows()) {
            if (made->handle())
                own.insert(xcb_window_t(made->winId()));
        }
        const auto above = server.shownAbove(xcb_window_t(window->winId()), own);
        if (!inside || !above)
            return std::nullopt;
        for (const QRect &area : *above)
            over << area.translated(-inside->topLeft());
        return over;
    }
    const QWindow *own = window->windowHandle();
    if (!own)
        return std::nullopt;
    const QPoint origin = window->mapToGlobal(QPoint());
    for (const QWindow *other : QGuiApplication::topLevelWindows()) {
        if (other == own || !other->isVisible() || opensOver(own, other))
            continue;
        const QRect area = other->frameGeometry().translated(-origin);
        over << QRect((QPointF(area.topLeft()) * ratio).toPoint(), (QSizeF(area.size()) * ratio).toSize());
    }
    return over;
}

// Under X, whether the screen shows each run's ink box as the window paints
// it. The window tree does not name everything a person sees: an overlay the
// server never lists, a compositor's copy, a window not yet repainted. None
// when the screen cannot be read: nothing is then taken as read.
std::optional<QList<bool>> shownAsPainted(QWidget *window, const QImage &painted, const QList<QRect> &inked)
{
    // A pixel this many steps of any colour apart is another picture, not rounding.
    constexpr int kSamePixel = 2;
    if (window->devicePixelRatioF() != 1)
        return std::nullopt;
    X11Windows server;
    const auto inside = server.rectOnScreen(xcb_window_t(window->winId()));
    if (!inside)
        return std::nullopt;
    const QRect onScreen = QRect(inside->topLeft(), painted.size()) & server.screenArea();
    QList<bool> shown(inked.size(), false);
    if (onScreen.isEmpty())
        return shown;
    const auto pixels = server.shownPixels(onScreen);
    if (!pixels)
        return std::nullopt;
    for (qsizetype i = 0; i < inked.size(); ++i) {
        bool seen = false;
        bool same = true;
        const QRect box = inked[i] & painted.rect();
        for (int y = box.top(); same && y <= box.bottom(); ++y) {
            for (int x = box.left(); same && x <= box.right(); ++x) {
                const QPoint at = QPoint(x, y) + inside->topLeft() - onScreen.topLeft();
                // Ink off the screen is ink nobody sees.
                if (!pixels->rect().contains(at)) {
                    same = false;
                    break;
                }
                const QRgb want = painted.pixel(x, y);
                const QRgb got = pixels->pixel(at);
                seen = true;
                same = qAlpha(want) == 255 && std::abs(qRed(want) - qRed(got)) <= kSamePixel
                    && std::abs(qGreen(want) - qGreen(got)) <= kSamePixel
                    && std::abs(qBlue(want) - qBlue(got)) <= kSamePixel;
            }
        }
        shown[i] = seen && same;
    }
    return shown;
}

// Under X, which runs the pointer's cursor hides: the root's image leaves the
// cursor out, yet a person sees it over whatever lies under it. A run is
// hidden when more than a twentieth of its ink lies under the cursor's
// opaque pixels. None when the server cannot say where the cursor is.
std::optional<QList<bool>> underTheCursor(QWidget *window, const QList<TextItemSeen> &seen)
{
    // Of a run's ink, the share a cursor may hide and the run still be read.
    constexpr double kHiddenShare = 0.05;
    X11Windows server;
    const auto inside = server.rectOnScreen(xcb_window_t(window->winId()));
    const auto cursor = server.cursor();
    if (!inside || !cursor)
        return std::nullopt;
    const QRect cursorArea(cursor->corner, cursor->image.size());
    QList<bool> hidden;
    for (const TextItemSeen &text : seen) {
        qint64 ink = 0;
        qint64 covered = 0;
        for (int y = 0; y < text.ink.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(text.ink.constScanLine(y));
            for (int x = 0; x < text.ink.width(); ++x) {
                if (qAlpha(line[x]) < 128)
                    continue;
                ++ink;
                const QPoint onScreen = inside->topLeft() + text.box.topLeft() + QPoint(x, y);
                if (cursorArea.contains(onScreen)
                    && qAlpha(cursor->image.pixel(onScreen - cursor->corner)) >= 128)
                    ++covered;
            }
        }
        hidden << (ink > 0 && double(covered) > kHiddenShare * double(ink));
    }
    return hidden;
}

} // namespace

QList<ReadRun> readRuns(QWidget *window)
{
    // A window that is not up shows nothing, whatever it would paint.
    if (!window->isVisible() || window->isMinimized())
        return {};
    const Replica all = paintReplica(window, {});
    // What the replica drew must be what the raster engine draws by itself:
    // otherwise its reading proves nothing, and nothing is read.
    QImage direct = blankImage(window->size());
    {
        QPainter painter(&direct);
        window->render(&painter);
    }
    if (!alike(direct, all.image)) {
        qWarning(
            "painted text: the replica differs from the window's own painting; nothing is taken as read");
        return {};
    }
    const QImage shown = asComposited(all.image, window->windowOpacity());
    const QRegion screens = onScreens(window);
    QList<ReadRun> runs;
    for (const TextItemSeen &text : all.seen)
        runs.append({ text.run, text.box, text.run.text.trimmed().isEmpty() });
    for (const QSet<int> &group : apartGroups(all.seen)) {
        const Replica without = paintReplica(window, group);
        if (textsOf(without.seen) != textsOf(all.seen)) {
            qWarning("painted text: the window paints other text each time; nothing is taken as read");
            return {};
        }
        const QImage unread = asComposited(without.image, window->windowOpacity());
        for (int i : group)
            runs[i].read = readable(all.seen[i], shown, unread) && screens.intersects(all.seen[i].box);
    }
    // The window's own painting says nothing of a window over it.
    const std::optional<QList<QRect>> over = windowsOver(window);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QRect inked = inkBounds(all.seen[i]);
        const bool covered = !over || std::any_of(over->begin(), over->end(), [&](const QRect &area) {
            return area.intersects(inked);
        });
        if (covered)
            runs[i].read = false;
    }
    // What the screen shows is what a person reads: on X it must be what the window painted.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QList<QRect> inked;
        for (const TextItemSeen &text : all.seen)
            inked << inkBounds(text);
        const auto shown = shownAsPainted(window, direct, inked);
        const auto hidden = underTheCursor(window, all.seen);
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (!inked[i].isEmpty() && (!shown || !shown->at(i) || !hidden || hidden->at(i)))
                runs[i].read = false;
        }
    }
    return runs;
}

QString textPaintedBy(QWidget *widget)
{
    QWidget *window = widget->window();
    const QRect area
        = widget == window ? window->rect() : QRect(widget->mapTo(window, QPoint()), widget->size());
    QStringList texts;
    for (const ReadRun &run : readRuns(window)) {
        if (run.read && area.contains(run.box.center()))
            texts << run.run.text;
    }
    return texts.join(QLatin1Char(' ')).simplified();
}

} // namespace tandrel::test
