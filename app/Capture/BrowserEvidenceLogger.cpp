#include "Capture/BrowserEvidenceLogger.h"
#include "Browser/PinPictureSecrets.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/ClickScreenshotRecorder.h"
#include "Capture/FutureSteps.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>

#include <cmath>

namespace {

const QString kBrowserApp = QStringLiteral("Tandrel Browser");

double boundsValue(const QJsonObject &bounds, const char *key)
{
    const QJsonValue value = bounds.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0;
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // As the page sent it: 3 stays "3", 2.5 stays "2.5".
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return TandrelJson::doubleText(number);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(TandrelJson::encodeLine(value));
    }
    return {};
}

// Writes bytes; true only when the file is really there.
bool writeEvidenceFile(const QString &path, const QByteArray &bytes)
{
    try {
        RecordFile::writeAtomically(path, bytes);
        return true;
    } catch (const TandrelError &error) {
        TandrelLog::line(QStringLiteral("failed to write web pin file: ") + error.description());
        return false;
    }
}

} // namespace

QMap<QString, QString> BrowserEvidenceLogger::metaFromPayload(const QJsonObject &payload)
{
    QMap<QString, QString> meta;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isString() || value.isDouble() || value.isBool())
            meta.insert(it.key(), textForm(value));
    }
    return meta;
}

void BrowserEvidenceLogger::logWebPin(double ts, const QJsonObject &told, WebPageSnapshotSource &page)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.m_currentSession)
        return;
    const Session session = *c.m_currentSession;
    // Where the picture may show a secret is for the picture only, not kept.
    const PinPictureSecrets secrets = PinPictureSecrets::fromPayload(told);
    QJsonObject payload = told;
    payload.remove(QLatin1String(PinPictureSecrets::payloadKey));
    const QJsonObject bounds = payload.value(QStringLiteral("bounds")).toObject();
    const double left = boundsValue(bounds, "left");
    const double top = boundsValue(bounds, "top");
    const double width = boundsValue(bounds, "width");
    const double height = boundsValue(bounds, "height");
    const int index = c.m_clickScreenshots->nextIndex();

    const QRectF pinned(left, top, width, height);
    FutureSteps::whenFinished(page.takeSnapshot(pinned), &c,
        [this, session, payload, index, ts, left, top, secrets, pinned](
            const QFuture<std::optional<QImage>> &snapshot) {
            CaptureCoordinator &c = m_coordinator;
            auto image = FutureSteps::valueOf(snapshot).value_or(std::nullopt);
            // Blanked in the picture itself: what the page had painted is not trusted.
            if (image && !image->isNull())
                image = secrets.blanked(*image, pinned);
            QMap<QString, QString> meta = metaFromPayload(payload);
            meta.insert(QStringLiteral("pinIndex"), QString::number(index));

            // A path is named only when its file was really written. Only browser-review
            // sessions are made with a pins folder; a pin taken in the web companion during
            // an SOP or review capture gets one here rather than being lost.
            // Private like every folder of the library, and never made behind a link.
            const QString pins = session.filePath(QStringLiteral("pins"));
            try {
                RecordFile::makeFolder(pins);
            } catch (const TandrelError &error) {
                TandrelLog::line(QStringLiteral("failed to create the pins folder of ") + session.id
                    + QStringLiteral(": ") + error.description());
            }
            if (image && !image->isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                const QString name = QStringLiteral("pin-%1.png").arg(index);
                if (image->save(&buffer, "PNG") && !png.isEmpty()
                    && writeEvidenceFile(pins + QLatin1Char('/') + name, png))
                    meta.insert(QStringLiteral("pinScreenshot"), QStringLiteral("pins/") + name);
            }
            const QString jsonName = QStringLiteral("pin-%1.json").arg(index);
            try {
                if (writeEvidenceFile(pins + QLatin1Char('/') + jsonName, TandrelJson::encodePretty(payload)))
                    meta.insert(QStringLiteral("pinJson"), QStringLiteral("pins/") + jsonName);
            } catch (const TandrelError &error) {
                TandrelLog::line(QStringLiteral("failed to encode web pin: ") + error.description());
            }

            // Never into the log of a capture that began after the pin.
            if (c.isCurrentSession(session.id)) {
                Event event;
                event.ts = ts;
                event.kind = Event::Kind::webPin;
                event.app = kBrowserApp;
                const QJsonValue url = payload.value(QStringLiteral("url"));
                if (url.isString())
                    event.url = url.toString();
                event.x = left;
                event.y = top;
                event.note = QStringLiteral("Web Pin: ") + textForm(payload.value(QStringLiteral("tagName")));
                event.meta = meta;
                c.appendEvent(event);
            }
            c.setLastEventDescription(QStringLiteral("captured web pin %1").arg(index));
        });
}

void BrowserEvidenceLogger::logWebEvent(Event::Kind kind, const QJsonObject &payload)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.m_currentSession)
        return;
    const QMap<QString, QString> meta = metaFromPayload(payload);
    Event event;
    event.ts = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    event.kind = kind;
    event.app = kBrowserApp;
    const QJsonValue url = payload.value(QStringLiteral("url"));
    event.url = url.isString() ? std::optional<QString>(url.toString()) : c.m_lastURL;
    if (meta.contains(QStringLiteral("text")))
        event.note = meta.value(QStringLiteral("text"));
    else if (meta.contains(QStringLiteral("url")))
        event.note = meta.value(QStringLiteral("url"));
    else
        event.note = QStringLiteral("Web Event: ") + Event::rawValue(kind);
    event.meta = meta;
    c.appendEvent(event);
    if (kind == Event::Kind::webConsole && meta.contains(QStringLiteral("text")))
        c.setLastEventDescription(
            QStringLiteral("browser console: ") + meta.value(QStringLiteral("text")).left(40));
}
