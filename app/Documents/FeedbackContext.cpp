#include "Documents/FeedbackContext.h"

#include "Documents/StrictJson.h"
#include "Session/TandrelJson.h"

#include <QJsonArray>

namespace {

using namespace StrictJson;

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

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        fail(QStringLiteral("The data couldn't be read because \"%1\" is not an object.").arg(key));
    return value.toObject();
}

template <typename T> QJsonArray arrayOf(const QList<T> &list)
{
    QJsonArray array;
    for (const T &element : list)
        array.append(element.toJson());
    return array;
}

template <typename T> QList<T> listOf(const QJsonArray &array, const QString &key)
{
    QList<T> list;
    for (const QJsonValue &element : array)
        list.append(T::decode(objectElement(element, key)));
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
    pin.index = requiredInteger(object, QStringLiteral("index"));
    pin.url = optionalString(object, QStringLiteral("url"));
    pin.tagName = optionalString(object, QStringLiteral("tagName"));
    pin.selector = optionalString(object, QStringLiteral("selector"));
    pin.role = optionalString(object, QStringLiteral("role"));
    pin.ariaName = optionalString(object, QStringLiteral("ariaName"));
    pin.title = optionalString(object, QStringLiteral("title"));
    if (const auto viewport = optionalObject(object, QStringLiteral("viewport"))) {
        pin.viewport = BrowserViewport::fromJson(*viewport);
        if (!pin.viewport)
            fail(QStringLiteral("The data couldn't be read because \"viewport\" is not a viewport."));
    }
    pin.colorScheme = optionalString(object, QStringLiteral("colorScheme"));
    pin.screenshotPath = optionalString(object, QStringLiteral("screenshotPath"));
    pin.jsonPath = optionalString(object, QStringLiteral("jsonPath"));
    pin.source = optionalString(object, QStringLiteral("source"));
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
    step.index = requiredInteger(object, QStringLiteral("index"));
    step.renderedStepIndex = optionalInteger(object, QStringLiteral("renderedStepIndex"));
    step.timestamp = requiredDouble(object, QStringLiteral("timestamp"));
    step.relativeTime = requiredDouble(object, QStringLiteral("relativeTime"));
    step.app = optionalString(object, QStringLiteral("app"));
    step.window = optionalString(object, QStringLiteral("window"));
    step.url = optionalString(object, QStringLiteral("url"));
    step.axLabel = optionalString(object, QStringLiteral("axLabel"));
    step.x = optionalDouble(object, QStringLiteral("x"));
    step.y = optionalDouble(object, QStringLiteral("y"));
    step.screenshot = optionalString(object, QStringLiteral("screenshot"));
    step.narration = optionalString(object, QStringLiteral("narration"));
    if (const auto pin = optionalObject(object, QStringLiteral("browserEvidence")))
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
    step.index = requiredInteger(object, QStringLiteral("index"));
    step.timestamp = requiredDouble(object, QStringLiteral("timestamp"));
    step.relativeTime = requiredDouble(object, QStringLiteral("relativeTime"));
    step.url = optionalString(object, QStringLiteral("url"));
    step.tagName = optionalString(object, QStringLiteral("tagName"));
    step.selector = optionalString(object, QStringLiteral("selector"));
    step.x = optionalDouble(object, QStringLiteral("x"));
    step.y = optionalDouble(object, QStringLiteral("y"));
    step.screenshot = optionalString(object, QStringLiteral("screenshot"));
    step.json = optionalString(object, QStringLiteral("json"));
    step.narration = optionalString(object, QStringLiteral("narration"));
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
    entry.timestamp = requiredDouble(object, QStringLiteral("timestamp"));
    entry.level = requiredString(object, QStringLiteral("level"));
    entry.text = requiredString(object, QStringLiteral("text"));
    entry.source = optionalString(object, QStringLiteral("source"));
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
    BrowserEvidenceNetwork failure;
    failure.timestamp = requiredDouble(object, QStringLiteral("timestamp"));
    failure.method = requiredString(object, QStringLiteral("method"));
    failure.url = optionalString(object, QStringLiteral("url"));
    failure.status = optionalInteger(object, QStringLiteral("status"));
    failure.failureReason = optionalString(object, QStringLiteral("failureReason"));
    return failure;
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
    capture.screenshotPath = requiredString(object, QStringLiteral("screenshotPath"));
    capture.width = requiredInteger(object, QStringLiteral("width"));
    capture.height = requiredInteger(object, QStringLiteral("height"));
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
    snapshot.pins
        = listOf<BrowserEvidencePin>(requiredArray(object, QStringLiteral("pins")), QStringLiteral("pins"));
    snapshot.console = listOf<BrowserEvidenceConsole>(
        requiredArray(object, QStringLiteral("console")), QStringLiteral("console"));
    snapshot.networkFailures = listOf<BrowserEvidenceNetwork>(
        requiredArray(object, QStringLiteral("networkFailures")), QStringLiteral("networkFailures"));
    if (const auto viewports = optionalArray(object, QStringLiteral("viewports")))
        snapshot.viewports = listOf<FeedbackViewportScreenshot>(*viewports, QStringLiteral("viewports"));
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
    return object;
}

FeedbackContext FeedbackContext::decode(const QJsonObject &object)
{
    FeedbackContext context;
    context.sessionID = requiredString(object, QStringLiteral("sessionID"));
    context.createdAt = requiredDate(object, QStringLiteral("createdAt"));
    context.requestFile = requiredString(object, QStringLiteral("requestFile"));
    context.video = optionalString(object, QStringLiteral("video"));
    context.audio = requiredString(object, QStringLiteral("audio"));
    context.transcript = requiredString(object, QStringLiteral("transcript"));
    context.steps = listOf<Step>(requiredArray(object, QStringLiteral("steps")), QStringLiteral("steps"));
    context.browserPins = listOf<BrowserPinStep>(
        requiredArray(object, QStringLiteral("browserPins")), QStringLiteral("browserPins"));
    if (const auto evidence = optionalObject(object, QStringLiteral("browserEvidence")))
        context.browserEvidence = BrowserEvidenceSnapshot::decode(*evidence);
    if (const auto exclusions = optionalObject(object, QStringLiteral("excludedBrowserArtifacts")))
        context.excludedBrowserArtifacts = BrowserArtifactExclusions::decode(*exclusions);
    context.browserMode = optionalString(object, QStringLiteral("browserMode"));
    if (const auto brief = optionalObject(object, QStringLiteral("brief")))
        context.brief = FeedbackBrief::decode(*brief);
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
