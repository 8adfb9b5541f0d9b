#include "Documents/FeedbackContext.h"

#include "Core/RecordFields.h"
#include "Core/TandrelJson.h"
#include "Documents/DocumentDecodingError.h"

#include <QJsonArray>

namespace {

using namespace RecordFields;

void put(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}

void put(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, *value);
}

template <typename T> QJsonArray arrayOf(const QList<T> &list)
{
    QJsonArray array;
    for (const T &element : list)
        array.append(element.toJson());
    return array;
}

template <typename T> QList<T> listOf(const QList<QJsonObject> &objects)
{
    QList<T> list;
    for (const QJsonObject &object : objects)
        list.append(T::decode(object));
    return list;
}

} // namespace

FeedbackContext::BrowserEvidencePin::BrowserEvidencePin(const BrowserPin &pin)
    : index(pin.index)
    , url(pin.url)
    , tagName(pin.tagName)
    , selector(pin.selector)
    , role(pin.role)
    , ariaName(pin.ariaName)
    , title(pin.title)
    , viewport(pin.viewport)
    , colorScheme(pin.colorScheme)
    , screenshotPath(pin.screenshotPath)
    , jsonPath(pin.jsonPath)
{
    if (pin.source)
        source = BrowserEvidenceSources::rawValue(*pin.source);
}

QJsonObject FeedbackContext::BrowserEvidencePin::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("index"), index);
    put(object, QStringLiteral("url"), url);
    put(object, QStringLiteral("tagName"), tagName);
    put(object, QStringLiteral("selector"), selector);
    put(object, QStringLiteral("role"), role);
    put(object, QStringLiteral("ariaName"), ariaName);
    put(object, QStringLiteral("title"), title);
    if (viewport)
        object.insert(QStringLiteral("viewport"), viewport->toJson());
    put(object, QStringLiteral("colorScheme"), colorScheme);
    put(object, QStringLiteral("screenshotPath"), screenshotPath);
    put(object, QStringLiteral("jsonPath"), jsonPath);
    put(object, QStringLiteral("source"), source);
    return object;
}

FeedbackContext::BrowserEvidencePin FeedbackContext::BrowserEvidencePin::decode(const QJsonObject &object)
{
    BrowserEvidencePin pin;
    std::optional<QJsonObject> viewport;
    RecordFieldFailure failure;
    if (!readInteger(object, QStringLiteral("index"), pin.index, &failure)
        || !readOptionalString(object, QStringLiteral("url"), pin.url, &failure)
        || !readOptionalString(object, QStringLiteral("tagName"), pin.tagName, &failure)
        || !readOptionalString(object, QStringLiteral("selector"), pin.selector, &failure)
        || !readOptionalString(object, QStringLiteral("role"), pin.role, &failure)
        || !readOptionalString(object, QStringLiteral("ariaName"), pin.ariaName, &failure)
        || !readOptionalString(object, QStringLiteral("title"), pin.title, &failure)
        || !readOptionalObject(object, QStringLiteral("viewport"), viewport, &failure))
        throw DocumentDecodingError(failure);
    if (viewport) {
        pin.viewport = BrowserViewport::fromJson(*viewport);
        if (!pin.viewport)
            throw DocumentDecodingError(
                QStringLiteral("The data couldn't be read because \"viewport\" is not a viewport."));
    }
    if (!readOptionalString(object, QStringLiteral("colorScheme"), pin.colorScheme, &failure)
        || !readOptionalString(object, QStringLiteral("screenshotPath"), pin.screenshotPath, &failure)
        || !readOptionalString(object, QStringLiteral("jsonPath"), pin.jsonPath, &failure)
        || !readOptionalString(object, QStringLiteral("source"), pin.source, &failure))
        throw DocumentDecodingError(failure);
    return pin;
}

QJsonObject FeedbackContext::Step::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("index"), index);
    put(object, QStringLiteral("renderedStepIndex"), renderedStepIndex);
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("relativeTime"), relativeTime);
    put(object, QStringLiteral("app"), app);
    put(object, QStringLiteral("window"), window);
    put(object, QStringLiteral("url"), url);
    put(object, QStringLiteral("axLabel"), axLabel);
    put(object, QStringLiteral("x"), x);
    put(object, QStringLiteral("y"), y);
    put(object, QStringLiteral("screenshot"), screenshot);
    put(object, QStringLiteral("narration"), narration);
    if (browserEvidence)
        object.insert(QStringLiteral("browserEvidence"), browserEvidence->toJson());
    return object;
}

FeedbackContext::Step FeedbackContext::Step::decode(const QJsonObject &object)
{
    Step step;
    std::optional<QJsonObject> pin;
    RecordFieldFailure failure;
    if (!readInteger(object, QStringLiteral("index"), step.index, &failure)
        || !readOptionalInteger(object, QStringLiteral("renderedStepIndex"), step.renderedStepIndex, &failure)
        || !readDouble(object, QStringLiteral("timestamp"), step.timestamp, &failure)
        || !readDouble(object, QStringLiteral("relativeTime"), step.relativeTime, &failure)
        || !readOptionalString(object, QStringLiteral("app"), step.app, &failure)
        || !readOptionalString(object, QStringLiteral("window"), step.window, &failure)
        || !readOptionalString(object, QStringLiteral("url"), step.url, &failure)
        || !readOptionalString(object, QStringLiteral("axLabel"), step.axLabel, &failure)
        || !readOptionalDouble(object, QStringLiteral("x"), step.x, &failure)
        || !readOptionalDouble(object, QStringLiteral("y"), step.y, &failure)
        || !readOptionalString(object, QStringLiteral("screenshot"), step.screenshot, &failure)
        || !readOptionalString(object, QStringLiteral("narration"), step.narration, &failure)
        || !readOptionalObject(object, QStringLiteral("browserEvidence"), pin, &failure))
        throw DocumentDecodingError(failure);
    if (pin)
        step.browserEvidence = BrowserEvidencePin::decode(*pin);
    return step;
}

QJsonObject FeedbackContext::BrowserPinStep::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("index"), index);
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("relativeTime"), relativeTime);
    put(object, QStringLiteral("url"), url);
    put(object, QStringLiteral("tagName"), tagName);
    put(object, QStringLiteral("selector"), selector);
    put(object, QStringLiteral("x"), x);
    put(object, QStringLiteral("y"), y);
    put(object, QStringLiteral("screenshot"), screenshot);
    put(object, QStringLiteral("json"), json);
    put(object, QStringLiteral("narration"), narration);
    return object;
}

FeedbackContext::BrowserPinStep FeedbackContext::BrowserPinStep::decode(const QJsonObject &object)
{
    BrowserPinStep step;
    RecordFieldFailure failure;
    if (!readInteger(object, QStringLiteral("index"), step.index, &failure)
        || !readDouble(object, QStringLiteral("timestamp"), step.timestamp, &failure)
        || !readDouble(object, QStringLiteral("relativeTime"), step.relativeTime, &failure)
        || !readOptionalString(object, QStringLiteral("url"), step.url, &failure)
        || !readOptionalString(object, QStringLiteral("tagName"), step.tagName, &failure)
        || !readOptionalString(object, QStringLiteral("selector"), step.selector, &failure)
        || !readOptionalDouble(object, QStringLiteral("x"), step.x, &failure)
        || !readOptionalDouble(object, QStringLiteral("y"), step.y, &failure)
        || !readOptionalString(object, QStringLiteral("screenshot"), step.screenshot, &failure)
        || !readOptionalString(object, QStringLiteral("json"), step.json, &failure)
        || !readOptionalString(object, QStringLiteral("narration"), step.narration, &failure))
        throw DocumentDecodingError(failure);
    return step;
}

QJsonObject FeedbackContext::BrowserEvidenceConsole::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("level"), level);
    object.insert(QStringLiteral("text"), text);
    put(object, QStringLiteral("source"), source);
    return object;
}

FeedbackContext::BrowserEvidenceConsole FeedbackContext::BrowserEvidenceConsole::decode(
    const QJsonObject &object)
{
    BrowserEvidenceConsole entry;
    RecordFieldFailure failure;
    if (!readDouble(object, QStringLiteral("timestamp"), entry.timestamp, &failure)
        || !readString(object, QStringLiteral("level"), entry.level, &failure)
        || !readString(object, QStringLiteral("text"), entry.text, &failure)
        || !readOptionalString(object, QStringLiteral("source"), entry.source, &failure))
        throw DocumentDecodingError(failure);
    return entry;
}

QJsonObject FeedbackContext::BrowserEvidenceNetwork::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("timestamp"), timestamp);
    object.insert(QStringLiteral("method"), method);
    put(object, QStringLiteral("url"), url);
    put(object, QStringLiteral("status"), status);
    put(object, QStringLiteral("failureReason"), failureReason);
    return object;
}

FeedbackContext::BrowserEvidenceNetwork FeedbackContext::BrowserEvidenceNetwork::decode(
    const QJsonObject &object)
{
    BrowserEvidenceNetwork network;
    RecordFieldFailure failure;
    if (!readDouble(object, QStringLiteral("timestamp"), network.timestamp, &failure)
        || !readString(object, QStringLiteral("method"), network.method, &failure)
        || !readOptionalString(object, QStringLiteral("url"), network.url, &failure)
        || !readOptionalInteger(object, QStringLiteral("status"), network.status, &failure)
        || !readOptionalString(object, QStringLiteral("failureReason"), network.failureReason, &failure))
        throw DocumentDecodingError(failure);
    return network;
}

QJsonObject FeedbackViewportScreenshot::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("screenshotPath"), screenshotPath);
    object.insert(QStringLiteral("width"), width);
    object.insert(QStringLiteral("height"), height);
    return object;
}

FeedbackViewportScreenshot FeedbackViewportScreenshot::decode(const QJsonObject &object)
{
    FeedbackViewportScreenshot capture;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("screenshotPath"), capture.screenshotPath, &failure)
        || !readInteger(object, QStringLiteral("width"), capture.width, &failure)
        || !readInteger(object, QStringLiteral("height"), capture.height, &failure))
        throw DocumentDecodingError(failure);
    return capture;
}

QJsonObject FeedbackContext::BrowserEvidenceSnapshot::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("pins"), arrayOf(pins));
    object.insert(QStringLiteral("console"), arrayOf(console));
    object.insert(QStringLiteral("networkFailures"), arrayOf(networkFailures));
    if (viewports)
        object.insert(QStringLiteral("viewports"), arrayOf(*viewports));
    return object;
}

FeedbackContext::BrowserEvidenceSnapshot FeedbackContext::BrowserEvidenceSnapshot::decode(
    const QJsonObject &object)
{
    BrowserEvidenceSnapshot snapshot;
    QList<QJsonObject> pins;
    QList<QJsonObject> console;
    QList<QJsonObject> networkFailures;
    std::optional<QList<QJsonObject>> viewports;
    RecordFieldFailure failure;
    if (!readObjectList(object, QStringLiteral("pins"), pins, &failure))
        throw DocumentDecodingError(failure);
    snapshot.pins = listOf<BrowserEvidencePin>(pins);
    if (!readObjectList(object, QStringLiteral("console"), console, &failure))
        throw DocumentDecodingError(failure);
    snapshot.console = listOf<BrowserEvidenceConsole>(console);
    if (!readObjectList(object, QStringLiteral("networkFailures"), networkFailures, &failure))
        throw DocumentDecodingError(failure);
    snapshot.networkFailures = listOf<BrowserEvidenceNetwork>(networkFailures);
    if (!readOptionalObjectList(object, QStringLiteral("viewports"), viewports, &failure))
        throw DocumentDecodingError(failure);
    if (viewports)
        snapshot.viewports = listOf<FeedbackViewportScreenshot>(*viewports);
    return snapshot;
}

QJsonObject FeedbackContext::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("sessionID"), sessionID);
    object.insert(QStringLiteral("createdAt"), TandrelJson::formatDate(createdAt));
    object.insert(QStringLiteral("requestFile"), requestFile);
    put(object, QStringLiteral("video"), video);
    object.insert(QStringLiteral("audio"), audio);
    object.insert(QStringLiteral("transcript"), transcript);
    object.insert(QStringLiteral("steps"), arrayOf(steps));
    object.insert(QStringLiteral("browserPins"), arrayOf(browserPins));
    if (browserEvidence)
        object.insert(QStringLiteral("browserEvidence"), browserEvidence->toJson());
    if (excludedBrowserArtifacts)
        object.insert(QStringLiteral("excludedBrowserArtifacts"), excludedBrowserArtifacts->asContextDTO());
    put(object, QStringLiteral("browserMode"), browserMode);
    if (brief)
        object.insert(QStringLiteral("brief"), brief->toJson());
    put(object, QStringLiteral("requestSource"), requestSource);
    put(object, QStringLiteral("cutShort"), cutShort);
    return object;
}

FeedbackContext FeedbackContext::decode(const QJsonObject &object)
{
    FeedbackContext context;
    QList<QJsonObject> steps;
    QList<QJsonObject> browserPins;
    std::optional<QJsonObject> evidence;
    std::optional<QJsonObject> exclusions;
    std::optional<QJsonObject> brief;
    RecordFieldFailure failure;
    if (!readString(object, QStringLiteral("sessionID"), context.sessionID, &failure)
        || !readDate(object, QStringLiteral("createdAt"), context.createdAt, &failure)
        || !readString(object, QStringLiteral("requestFile"), context.requestFile, &failure)
        || !readOptionalString(object, QStringLiteral("video"), context.video, &failure)
        || !readString(object, QStringLiteral("audio"), context.audio, &failure)
        || !readString(object, QStringLiteral("transcript"), context.transcript, &failure)
        || !readObjectList(object, QStringLiteral("steps"), steps, &failure))
        throw DocumentDecodingError(failure);
    context.steps = listOf<Step>(steps);
    if (!readObjectList(object, QStringLiteral("browserPins"), browserPins, &failure))
        throw DocumentDecodingError(failure);
    context.browserPins = listOf<BrowserPinStep>(browserPins);
    if (!readOptionalObject(object, QStringLiteral("browserEvidence"), evidence, &failure))
        throw DocumentDecodingError(failure);
    if (evidence)
        context.browserEvidence = BrowserEvidenceSnapshot::decode(*evidence);
    if (!readOptionalObject(object, QStringLiteral("excludedBrowserArtifacts"), exclusions, &failure))
        throw DocumentDecodingError(failure);
    if (exclusions)
        context.excludedBrowserArtifacts = BrowserArtifactExclusions::decode(*exclusions);
    if (!readOptionalString(object, QStringLiteral("browserMode"), context.browserMode, &failure)
        || !readOptionalObject(object, QStringLiteral("brief"), brief, &failure))
        throw DocumentDecodingError(failure);
    if (brief)
        context.brief = FeedbackBrief::decode(*brief);
    if (!readOptionalString(object, QStringLiteral("requestSource"), context.requestSource, &failure))
        throw DocumentDecodingError(failure);
    if (context.requestSource && *context.requestSource != QLatin1String(editedRequestSource))
        throw DocumentDecodingError(
            RecordFieldFailure { QStringLiteral("requestSource"), QStringLiteral("\"edited\"") });
    if (!readOptionalString(object, QStringLiteral("cutShort"), context.cutShort, &failure))
        throw DocumentDecodingError(failure);
    return context;
}

std::optional<FeedbackContext> FeedbackContext::fromJsonBytes(const QByteArray &bytes)
{
    const auto object = TandrelJson::decodeObject(bytes);
    if (!object)
        return std::nullopt;
    try {
        return decode(*object);
    } catch (const DocumentDecodingError &) {
        return std::nullopt;
    }
}
