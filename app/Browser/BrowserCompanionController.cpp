#include "Browser/BrowserCompanionController.h"

#include "Browser/BrowserCompanionError.h"
#include "Browser/BrowserEventStore.h"
#include "Platform/BrowserMode.h"

namespace BrowserCompanionController {
namespace {

using Kind = BrowserCompanionMessageKind;

BrowserCompanionResponse accepted(const std::optional<QString> &sessionID, const QString &text)
{
    BrowserCompanionResponse response;
    response.accepted = true;
    response.sessionID = sessionID;
    response.message = text;
    return response;
}

std::optional<QString> tabField(const BrowserCompanionMessage &message, std::optional<QString> BrowserCompanionTab::*field)
{
    if (!message.tab)
        return std::nullopt;
    return (*message.tab).*field;
}

template <typename T>
std::optional<T> orElse(std::optional<T> first, std::optional<T> second)
{
    return first ? first : second;
}

} // namespace

BrowserPin pin(const BrowserCompanionMessage &message, BrowserEvidenceSource source)
{
    const BrowserJSONValue &payload = message.payload;
    BrowserPin pin;
    pin.index = payload.integer(QStringLiteral("index")).value_or(1);
    pin.timestamp = message.timestamp;
    pin.url = orElse(payload.string(QStringLiteral("url")), tabField(message, &BrowserCompanionTab::url));
    pin.title = orElse(payload.string(QStringLiteral("title")), tabField(message, &BrowserCompanionTab::title));
    pin.tagName = payload.string(QStringLiteral("tagName"));
    pin.selector = payload.string(QStringLiteral("selector"));
    pin.role = payload.string(QStringLiteral("role"));
    pin.ariaName = payload.string(QStringLiteral("ariaName"));
    if (const auto bounds = payload.object(QStringLiteral("bounds"))) {
        BrowserBounds value;
        value.x = orElse(bounds->number(QStringLiteral("x")), bounds->number(QStringLiteral("left"))).value_or(0);
        value.y = orElse(bounds->number(QStringLiteral("y")), bounds->number(QStringLiteral("top"))).value_or(0);
        value.width = bounds->number(QStringLiteral("width")).value_or(0);
        value.height = bounds->number(QStringLiteral("height")).value_or(0);
        pin.bounds = value;
    }
    if (const auto viewport = payload.object(QStringLiteral("viewport"))) {
        BrowserViewport value;
        value.width = viewport->integer(QStringLiteral("width"));
        value.height = viewport->integer(QStringLiteral("height"));
        value.devicePixelRatio = viewport->number(QStringLiteral("devicePixelRatio"));
        value.scrollX = viewport->number(QStringLiteral("scrollX"));
        value.scrollY = viewport->number(QStringLiteral("scrollY"));
        pin.viewport = value;
    }
    pin.colorScheme = payload.string(QStringLiteral("colorScheme"));
    pin.outerHTML = payload.string(QStringLiteral("outerHTML"));
    pin.visibleText = payload.string(QStringLiteral("visibleText"));
    if (const auto styles = payload.object(QStringLiteral("computedStyles")))
        pin.computedStyles = styles->stringDictionary();
    pin.screenshotPath = payload.string(QStringLiteral("screenshotPath"));
    pin.source = source;
    return pin;
}

BrowserConsoleEvent consoleEvent(const BrowserCompanionMessage &message)
{
    const BrowserJSONValue &payload = message.payload;
    BrowserConsoleEvent event;
    event.timestamp = message.timestamp;
    event.level = orElse(payload.string(QStringLiteral("level")), payload.string(QStringLiteral("type")))
                      .value_or(QStringLiteral("log"));
    event.text = payload.string(QStringLiteral("text")).value_or(QString());
    event.source = payload.string(QStringLiteral("source"));
    event.stack = payload.string(QStringLiteral("stack"));
    return event;
}

BrowserNetworkFailure networkFailure(const BrowserCompanionMessage &message)
{
    const BrowserJSONValue &payload = message.payload;
    BrowserNetworkFailure failure;
    failure.timestamp = message.timestamp;
    failure.method = payload.string(QStringLiteral("method")).value_or(QStringLiteral("GET"));
    failure.url = orElse(payload.string(QStringLiteral("url")), tabField(message, &BrowserCompanionTab::url));
    failure.status = payload.integer(QStringLiteral("status"));
    failure.resourceType = payload.string(QStringLiteral("resourceType"));
    failure.durationMS = payload.number(QStringLiteral("durationMS"));
    failure.failureReason = payload.string(QStringLiteral("failureReason"));
    return failure;
}

BrowserCompanionResponse process(const BrowserCompanionMessage &message,
                                 const std::optional<BrowserEvidenceSession> &activeSession,
                                 bool isBrowserCaptureActive)
{
    if (message.kind == Kind::hello) {
        if (isBrowserCaptureActive)
            return accepted(activeSession ? std::optional(activeSession->id) : std::nullopt,
                            QStringLiteral("connected"));
        return accepted(std::nullopt, QStringLiteral("no active browser capture session"));
    }
    if (!isBrowserCaptureActive || !activeSession)
        throw BrowserCompanionError::inactiveSession();
    if (message.sessionID && *message.sessionID != activeSession->id)
        throw BrowserCompanionError::staleSession();

    const BrowserEventStore store(activeSession->folder);
    const QString sessionID = activeSession->id;
    switch (message.kind) {
    case Kind::sessionState: {
        const auto text = message.payload.string(QStringLiteral("mode"));
        const auto mode = text ? BrowserModes::fromRawValue(*text) : std::nullopt;
        if (!mode)
            return accepted(sessionID, QStringLiteral("ack"));
        store.writeMode(*mode);
        return accepted(sessionID, QStringLiteral("mode:") + BrowserModes::rawValue(*mode));
    }
    case Kind::pin:
    case Kind::browserClick: {
        const auto source = message.kind == Kind::pin ? BrowserEvidenceSource::mark : BrowserEvidenceSource::click;
        store.storePin(pin(message, source), message.payload.string(QStringLiteral("screenshotDataURL")));
        return accepted(sessionID, QStringLiteral("stored"));
    }
    case Kind::console:
        store.writeConsoleEvent(consoleEvent(message));
        return accepted(sessionID, QStringLiteral("stored"));
    case Kind::networkFailure:
        store.writeNetworkFailure(networkFailure(message));
        return accepted(sessionID, QStringLiteral("stored"));
    case Kind::viewportSnapshot: {
        const qint64 index = message.payload.integer(QStringLiteral("index")).value_or(1);
        const QString label = message.payload.string(QStringLiteral("label")).value_or(QStringLiteral("viewport"));
        try {
            store.writeViewportScreenshot(label, message.payload.string(QStringLiteral("screenshotDataURL")), index);
        } catch (const TandrelError &) {
            // A viewport capture that cannot be written is dropped; the frame still counts.
        }
        return accepted(sessionID, QStringLiteral("stored"));
    }
    case Kind::navigation:
    case Kind::error:
    case Kind::hello:
        break;
    }
    return accepted(sessionID, QStringLiteral("ack"));
}

} // namespace BrowserCompanionController
