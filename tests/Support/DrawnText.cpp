#include "Support/DrawnText.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QWidget>

namespace tandrel::test {
namespace {

// Keeps the text items and throws every other drawing away.
class TextRecordingEngine : public QPaintEngine
{
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawRects(const QRectF *, int) override { }
    void drawLines(const QLineF *, int) override { }
    void drawEllipse(const QRectF &) override { }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        const QTransform transform = painter()->transform();
        runs.append({ item.text(), transform.map(origin), item.descent() });
    }
    Type type() const override { return QPaintEngine::User; }

    QList<DrawnTextRun> runs;
};

class TextRecordingDevice : public QPaintDevice
{
public:
    TextRecordingDevice(int width, int height)
        : m_width(width)
        , m_height(height)
    {
    }

    QPaintEngine *paintEngine() const override { return &engine; }

    mutable TextRecordingEngine engine;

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

} // namespace

QList<DrawnTextRun> drawnText(int width, int height, const std::function<void(QPainter &)> &paint)
{
    TextRecordingDevice device(width, height);
    {
        QPainter painter(&device);
        paint(painter);
    }
    return device.engine.runs;
}

QString textPaintedBy(QWidget *widget)
{
    QStringList texts;
    for (const DrawnTextRun &run :
        drawnText(widget->width(), widget->height(), [&](QPainter &painter) { widget->render(&painter); }))
        texts << run.text;
    return texts.join(QLatin1Char(' ')).simplified();
}

} // namespace tandrel::test
