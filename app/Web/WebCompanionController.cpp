#include "Web/WebCompanionController.h"

#include "Browser/SecretFieldRule.h"
#include "Capture/CaptureCoordinator.h"
#include "Core/TandrelLog.h"
#include "Platform/SharedGlContext.h"
#include "Web/PageCursorGuard.h"
#include "Web/WebCompanionBridge.h"
#include "Web/WebCompanionPage.h"
#include "Web/WebReportScrubber.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPromise>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>

#include <unistd.h>

namespace {

WebCompanionController *g_shared = nullptr;

void printLine(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Wraps a statement so that a thrown error comes back as its text.
QString catching(const QString &statement)
{
    return QStringLiteral(
        "(function () { try { %1; return ''; } catch (e) { return String(e && e.message || e); } })()")
        .arg(statement);
}

} // namespace

WebCompanionController::WebCompanionController(CaptureCoordinator *coordinator, QObject *parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    // The page's view draws through the context shared with Qt's own; the
    // loader makes it before the engine loads, and a companion made any other
    // way gets it here, late, as Tandrel makes it.
    SharedGlContext::ensure();
    m_confirmationRetry.setInterval(maskConfirmationTimeoutMs);
    connect(&m_confirmationRetry, &QTimer::timeout, this, [this] {
        if (m_unconfirmedCover && m_isPrivacyMasked)
            askForConfirmation();
        else
            m_confirmationRetry.stop();
    });
    m_maskShownTimeout.setSingleShot(true);
    connect(&m_maskShownTimeout, &QTimer::timeout, this, [this] {
        // A page that has not confirmed its mask (its main thread busy, a
        // document that never answers) is covered whole, outside its reach,
        // until it does: the recording starts with nothing of it in clear.
        if (!m_waitingForPaint && !m_maskShownWaiters.empty())
            coverUntilConfirmed();
        finishMaskShown();
    });
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(loadTimeoutMs);
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] {
        if (m_isLoading && m_page)
            m_page->triggerAction(QWebEnginePage::Stop);
    });
    setupWebView();
}

WebCompanionController::~WebCompanionController()
{
    // A companion that goes shows nothing any more: its waiters go on, and
    // its page's late callbacks find nothing.
    ++m_maskToken;
    std::vector<std::function<void()>> waiters;
    waiters.swap(m_maskShownWaiters);
    for (auto &waiter : waiters)
        waiter();
    // The page goes before its profile, the view before its page.
    delete m_webView.data();
    delete m_page;
    delete m_profile;
}

WebCompanionController &WebCompanionController::shared()
{
    if (!g_shared) {
        g_shared = new WebCompanionController;
        // The web engine releases its profiles as the application quits; the
        // page must be gone by then.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, g_shared, [] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return *g_shared;
}

QString WebCompanionController::unavailableReason()
{
    if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox")))
        return QString();
    return QStringLiteral("The web companion cannot start: its browser engine does not run as the root user "
                          "with its sandbox on. Start Tandrel as your own user, or set "
                          "QTWEBENGINE_DISABLE_SANDBOX=1 to run the web companion without its sandbox.");
}

bool WebCompanionController::hasShared()
{
    return g_shared != nullptr;
}

void WebCompanionController::setupWebView()
{
    // Nothing of the companion's browsing is kept on disk.
    m_profile = new QWebEngineProfile;
    m_page = new WebCompanionPage(m_profile);
    m_bridge = new WebCompanionBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("tandrel"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    connect(m_bridge, &WebCompanionBridge::messagePosted, this, &WebCompanionController::handleMessage);
    connect(m_page, &WebCompanionPage::maskTakenAway, this, [this] { coverWhileMasked(); });

    const QString bundled = QStringLiteral(":/Scripts/inject.js");
    if (QFile::exists(bundled)) {
        QFile file(bundled);
        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (file.open(QIODevice::ReadOnly) && channelScript.open(QIODevice::ReadOnly)) {
            // The blur takes the secret fields from the same rule as the
            // redaction of pinned HTML.
            QString pageScript = QString::fromUtf8(file.readAll());
            pageScript.replace(QStringLiteral("\"__TANDREL_SECRET_FIELD_SELECTOR__\""),
                QString::fromUtf8(QJsonDocument(QJsonArray { SecretFieldRule::cssSelector() })
                                      .toJson(QJsonDocument::Compact))
                    .chopped(1)
                    .mid(1));
            // A key only Tandrel's script world knows, in every frame: a frame
            // proves with it that its own mask is applied, which no page script
            // can forge.
            QByteArray key(32, Qt::Uninitialized);
            QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(key.data()),
                reinterpret_cast<quint32 *>(key.data() + key.size()));
            pageScript.replace(QStringLiteral("__TANDREL_FRAME_KEY__"), QString::fromLatin1(key.toHex()));
            m_page->setMaskTakenWord(
                QStringLiteral("tandrel-mask-taken:") + QString::fromLatin1(key.toHex()));
            m_pageScriptSource = QString::fromUtf8(channelScript.readAll()) + QLatin1Char('\n') + pageScript;
            makePageScripts();
            m_page->scripts().insert(*m_injectUserScript);
            // In the page's own world, before the page's scripts: shadow
            // roots are made open underneath, so the mask reaches into them.
            QFile shadowRoots(QStringLiteral(":/Scripts/shadow-roots.js"));
            if (shadowRoots.open(QIODevice::ReadOnly)) {
                QWebEngineScript script;
                script.setName(QStringLiteral("tandrel-shadow-roots"));
                script.setSourceCode(QString::fromUtf8(shadowRoots.readAll()));
                script.setInjectionPoint(QWebEngineScript::DocumentCreation);
                script.setWorldId(QWebEngineScript::MainWorld);
                script.setRunsOnSubFrames(true);
                m_shadowRootScript = script;
                m_page->scripts().insert(script);
            } else {
                printLine(QStringLiteral("❌ Tandrel: failed to read shadow-roots.js: ")
                    + shadowRoots.errorString());
            }
            printLine(QStringLiteral("✅ Tandrel: inject.js loaded from bundle (inject.js)"));
        } else {
            const QString reason = file.isOpen() ? channelScript.errorString() : file.errorString();
            printLine(QStringLiteral("❌ Tandrel: failed to read inject.js: ") + reason);
        }
    } else {
        printLine(QStringLiteral("⚠️ Tandrel: inject.js NOT FOUND anywhere."));
    }

    m_webView = new QWebEngineView;
    m_webView->setPage(m_page);
    m_webView->setObjectName(QStringLiteral("webCompanionView"));
    m_cursorGuard = new PageCursorGuard(m_webView, this);
    m_cursorGuard->setActive(m_isPrivacyMasked);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebCompanionController::navigationCommitted);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { setLoading(true); });
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebCompanionController::navigationFinished);
    connect(m_page, &WebCompanionPage::consoleMessage, this,
        [this](const QString &level, const QString &text, int line, const QString &source) {
            handleMessage(QJsonObject { { QStringLiteral("kind"), QStringLiteral("console") },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("level"), level }, { QStringLiteral("text"), text },
                        { QStringLiteral("line"), line }, { QStringLiteral("source"), source } } } });
        });
    const auto follow = [this](QWebEnginePage::WebAction action, bool WebCompanionController::*field,
                            void (WebCompanionController::*changed)()) {
        QAction *pageAction = m_page->action(action);
        const auto update = [this, pageAction, field, changed] {
            if (this->*field == pageAction->isEnabled())
                return;
            this->*field = pageAction->isEnabled();
            emit(this->*changed)();
        };
        connect(pageAction, &QAction::changed, this, update);
        update();
    };
    follow(QWebEnginePage::Back, &WebCompanionController::m_canGoBack,
        &WebCompanionController::canGoBackChanged);
    follow(QWebEnginePage::Forward, &WebCompanionController::m_canGoForward,
        &WebCompanionController::canGoForwardChanged);
}

void WebCompanionController::makePageScripts()
{
    // One copy of the script for each state of the mask: while a capture
    // masks the companion, every document, in every frame, masks itself as
    // the engine makes it, before anything of it is parsed or drawn. Both
    // name the origins whose documents read pixels back.
    const QString origins = readOriginsJson();
    const auto scriptFor = [&](bool masked) {
        QString source = m_pageScriptSource;
        source.replace(QStringLiteral("\"__TANDREL_MASK_AT_CREATION__\""),
            masked ? QStringLiteral("true") : QStringLiteral("false"));
        source.replace(QStringLiteral("\"__TANDREL_READ_ORIGINS__\""), origins);
        QWebEngineScript script;
        script.setName(
            masked ? QStringLiteral("tandrel-page-script-masked") : QStringLiteral("tandrel-page-script"));
        script.setSourceCode(source);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(true);
        return script;
    };
    m_injectUserScript = scriptFor(false);
    m_maskedInjectUserScript = scriptFor(true);
}

void WebCompanionController::installPageScripts()
{
    QWebEngineScriptCollection &scripts = m_page->scripts();
    scripts.clear();
    const std::optional<QWebEngineScript> &script
        = m_isPrivacyMasked ? m_maskedInjectUserScript : m_injectUserScript;
    if (script)
        scripts.insert(*script);
    if (m_shadowRootScript)
        scripts.insert(*m_shadowRootScript);
}

QString WebCompanionController::readOriginsJson() const
{
    QStringList origins(m_pixelsReadOrigins.begin(), m_pixelsReadOrigins.end());
    origins.sort();
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(origins)).toJson(QJsonDocument::Compact));
}

QString WebCompanionController::originOf(const QUrl &url)
{
    QUrl origin
        = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    // As a page names its own origin: no port where the scheme's own is meant.
    if ((origin.scheme() == QLatin1String("http") && origin.port() == 80)
        || (origin.scheme() == QLatin1String("https") && origin.port() == 443))
        origin.setPort(-1);
    return origin.toString();
}

void WebCompanionController::setUrlString(const QString &text)
{
    if (m_urlString == text)
        return;
    m_urlString = text;
    emit urlStringChanged();
}

void WebCompanionController::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void WebCompanionController::loadURL()
{
    // The text as it is: no scheme is added and no search is made.
    const QUrl url(m_urlString, QUrl::StrictMode);
    if (m_urlString.isEmpty() || !url.isValid())
        return;
    m_page->load(url);
    m_loadTimeout.start();
}

void WebCompanionController::togglePinningMode()
{
    m_isPinningMode = !m_isPinningMode;
    emit isPinningModeChanged();
    applyPinningMode();
}

void WebCompanionController::setPinningMode(bool on)
{
    if (m_isPinningMode != on)
        togglePinningMode();
}

void WebCompanionController::applyPinningMode()
{
    evaluate(QStringLiteral("window.__tandrel_control.setPinningMode(%1)")
                 .arg(m_isPinningMode ? QStringLiteral("true") : QStringLiteral("false")),
        QString());
}

void WebCompanionController::setPrivacyMask(bool on)
{
    if (m_isPrivacyMasked != on) {
        m_isPrivacyMasked = on;
        emit isPrivacyMaskedChanged();
    }
    if (!on)
        uncover();
    else
        coverIfPixelsRead();
    if (m_cursorGuard)
        m_cursorGuard->setActive(on);
    if (on)
        closeEnginePopups();
    // Documents made from now on take the mask at their creation; those
    // already there take it by the push.
    const std::optional<QWebEngineScript> &script = on ? m_maskedInjectUserScript : m_injectUserScript;
    if (script && m_page->scripts().find(script->name()).isEmpty())
        installPageScripts();
    applyPrivacyMask();
}

void WebCompanionController::coverWhileMasked(const QString &why, const QString &logLine)
{
    if (!m_isPrivacyMasked || !m_webView)
        return;
    if (!m_tamperCover) {
        auto *cover = new QLabel(m_webView);
        cover->setObjectName(QStringLiteral("webCompanionMaskCover"));
        cover->setAlignment(Qt::AlignCenter);
        cover->setWordWrap(true);
        cover->setAutoFillBackground(true);
        m_tamperCover = cover;
        m_webView->installEventFilter(this);
    }
    if (auto *label = qobject_cast<QLabel *>(m_tamperCover.data())) {
        label->setText(why.isEmpty()
                ? tr("This page undid the privacy mask, so it stays hidden until the recording ends.")
                : why);
        label->setAccessibleName(label->text());
    }
    m_tamperCover->setGeometry(m_webView->rect());
    m_tamperCover->raise();
    m_tamperCover->show();
    // Covered for the rest of the recording: not lifted by a confirmation.
    m_unconfirmedCover = false;
    TandrelLog::line(logLine.isEmpty()
            ? QStringLiteral("the web companion's page undid its privacy mask; the view is covered")
            : logLine);
}

void WebCompanionController::coverIfPixelsRead()
{
    if (m_isPrivacyMasked && m_pixelsReadOrigins.contains(originOf(m_page->url())))
        coverWhileMasked(pixelsReadNotice(), pixelsReadLogLine());
}

QString WebCompanionController::pixelsReadLogLine()
{
    return QStringLiteral("the web companion's page read back pixels of an image; the view is covered");
}

QString WebCompanionController::pixelsReadNotice() const
{
    return tr(
        "This site read back pixels of an image it drew, which may show a field's value anywhere, so it "
        "stays hidden until the recording ends.");
}

void WebCompanionController::uncover()
{
    m_unconfirmedCover = false;
    m_confirmationRetry.stop();
    if (m_tamperCover)
        m_tamperCover->hide();
}

void WebCompanionController::coverUntilConfirmed()
{
    if (!m_isPrivacyMasked || !m_webView)
        return;
    // A cover shown for the rest of the recording stays as it says.
    const bool coveredForGood = isCovered() && !m_unconfirmedCover;
    if (!coveredForGood) {
        coverWhileMasked(tr("This page has not confirmed its privacy mask yet, so it stays hidden until it does."),
            QStringLiteral("the web companion's page has not confirmed its privacy mask; "
                           "the view is covered until it does"));
        m_unconfirmedCover = true;
    }
    // The page is asked again until it answers: the question already sent
    // may be lost with a document that goes.
    m_confirmationRetry.start();
    askForConfirmation();
}

void WebCompanionController::askForConfirmation()
{
    const quint64 token = ++m_maskToken;
    m_unconfirmedToken = token;
    applyPrivacyMask();
    m_page->runJavaScript(QStringLiteral("(function () { try { var c = window.__tandrel_control; "
                                         "if (c && c.confirmPrivacyMask) c.confirmPrivacyMask(%1); } "
                                         "catch (e) {} })()")
                              .arg(token),
        QWebEngineScript::ApplicationWorld);
}

void WebCompanionController::confirmedWhileCovered()
{
    m_confirmationRetry.stop();
    // The page drew its mask three frames ago; the view is shown once the
    // frames drawn since reached it (it is not painted under the cover).
    const quint64 token = m_unconfirmedToken;
    QTimer::singleShot(maskPaintTimeoutMs, this, [this, token] {
        if (!m_unconfirmedCover || token != m_unconfirmedToken || !m_tamperCover || !m_isPrivacyMasked)
            return;
        m_unconfirmedCover = false;
        TandrelLog::line(QStringLiteral("the web companion's page confirmed its privacy mask; the view is shown"));
        m_tamperCover->hide();
    });
}

void WebCompanionController::whenShown(std::function<void()> shown)
{
    // A page not on screen, or no mask: the screen shows nothing to hide.
    if (!m_isPrivacyMasked || !m_webView || !m_webView->isVisible() || m_webView->window()->isMinimized()) {
        shown();
        return;
    }
    m_maskShownWaiters.push_back(std::move(shown));
    if (m_maskShownWaiters.size() > 1)
        return; // the confirmation under way answers every waiter
    const quint64 token = ++m_maskToken;
    m_waitingForPaint = false;
    m_maskShownTimeout.start(maskConfirmationTimeoutMs);
    // The push made just before is evaluated first: the page masks, then confirms.
    applyPrivacyMask();
    m_page->runJavaScript(QStringLiteral("(function () { try { var c = window.__tandrel_control; "
                                         "if (!c || !c.confirmPrivacyMask) return 'none'; "
                                         "c.confirmPrivacyMask(%1); return 'waiting'; } "
                                         "catch (e) { return 'none'; } })()")
                              .arg(token),
        QWebEngineScript::ApplicationWorld, [this, token](const QVariant &result) {
            // A document without the page script has nothing it could mask.
            if (token == m_maskToken && result.toString() != QLatin1String("waiting"))
                finishMaskShown();
        });
}

void WebCompanionController::closeEnginePopups()
{
    if (!m_webView)
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || window->windowType() != Qt::Popup)
            continue;
        QWidget *owner = window->parentWidget();
        while (owner && owner != m_webView)
            owner = owner->parentWidget();
        if (!owner)
            continue;
        // Asked to close as a person would (the engine then knows it is
        // gone), and hidden if it stays.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
        if (window->isVisible())
            window->hide();
    }
}

void WebCompanionController::maskConfirmed(double token)
{
    // A list opened while the mask was on its way to the page.
    if (m_isPrivacyMasked)
        closeEnginePopups();
    if (m_unconfirmedCover && m_isPrivacyMasked && token == double(m_unconfirmedToken))
        confirmedWhileCovered();
    if (m_maskShownWaiters.empty() || token != double(m_maskToken) || m_waitingForPaint)
        return;
    // The page has drawn the mask; the view paints what it drew next, and the
    // screen holds it once that paint is done.
    m_waitingForPaint = true;
    m_paintedSurface = m_webView ? m_webView->focusProxy() : nullptr;
    if (!m_paintedSurface) {
        finishMaskShown();
        return;
    }
    m_paintsToWait = 2;
    m_paintedSurface->installEventFilter(this);
    m_maskShownTimeout.start(maskPaintTimeoutMs);
}

bool WebCompanionController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_webView && event->type() == QEvent::Resize && m_tamperCover)
        m_tamperCover->setGeometry(m_webView->rect());
    // The first paint may still show a frame drawn before the mask; the
    // second shows one drawn after it.
    if (m_waitingForPaint && watched == m_paintedSurface && event->type() == QEvent::Paint
        && --m_paintsToWait == 0)
        QTimer::singleShot(0, this, [this] { finishMaskShown(); });
    return QObject::eventFilter(watched, event);
}

void WebCompanionController::finishMaskShown()
{
    m_maskShownTimeout.stop();
    if (m_paintedSurface)
        m_paintedSurface->removeEventFilter(this);
    m_paintedSurface = nullptr;
    m_waitingForPaint = false;
    ++m_maskToken;
    std::vector<std::function<void()>> waiters;
    waiters.swap(m_maskShownWaiters);
    for (auto &waiter : waiters)
        waiter();
}

void WebCompanionController::applyPrivacyMask()
{
    const QString origins = readOriginsJson();
    evaluate(QStringLiteral("window.__tandrel_control && window.__tandrel_control.setPrivacyMask(%1, %2)")
                 .arg(m_isPrivacyMasked ? QStringLiteral("true") : QStringLiteral("false"), origins),
        QStringLiteral("privacy mask injection failed: "));
}

void WebCompanionController::evaluate(const QString &script, const QString &failurePrefix)
{
    m_page->runJavaScript(
        catching(script), QWebEngineScript::ApplicationWorld, [failurePrefix](const QVariant &result) {
            const QString error = result.toString();
            if (!failurePrefix.isEmpty() && !error.isEmpty())
                TandrelLog::line(failurePrefix + error);
        });
}

void WebCompanionController::navigationCommitted()
{
    coverIfPixelsRead();
    if (m_isPrivacyMasked)
        applyPrivacyMask();
    if (m_isPinningMode)
        applyPinningMode();
}

void WebCompanionController::navigationFinished(bool ok)
{
    setLoading(false);
    m_loadTimeout.stop();
    if (!ok)
        return;
    const QUrl current = m_page->url();
    if (!current.isEmpty())
        setUrlString(current.toString(QUrl::FullyEncoded));
    if (m_isPrivacyMasked)
        applyPrivacyMask();
    if (m_isPinningMode)
        applyPinningMode();
}

void WebCompanionController::forward(std::function<void(CaptureCoordinator &)> call)
{
    // Each report reaches the capture in its own main-loop step, in arrival order.
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            call(m_coordinator ? *m_coordinator : CaptureCoordinator::shared());
        },
        Qt::QueuedConnection);
}

void WebCompanionController::handleMessage(const QJsonValue &body)
{
    if (!body.isObject())
        return;
    const QJsonObject message = body.toObject();
    const QJsonValue kind = message.value(QStringLiteral("kind"));
    if (!kind.isString())
        return;
    const QJsonValue payloadValue = message.value(QStringLiteral("payload"));
    const QJsonObject raw = payloadValue.isObject() ? payloadValue.toObject() : QJsonObject();
    // Stored page text is scrubbed; the address bar keeps the real address.
    const QJsonObject payload = WebReportScrubber::scrub(raw);
    const QString name = kind.toString();
    if (name == QLatin1String("pin")) {
        forward([this, payload](CaptureCoordinator &c) {
            c.logWebPin(QDateTime::currentMSecsSinceEpoch() / 1000.0, payload, *this);
        });
    } else if (name == QLatin1String("console")) {
        forward([payload](CaptureCoordinator &c) { c.logWebEvent(Event::Kind::webConsole, payload); });
    } else if (name == QLatin1String("error")) {
        forward([payload](CaptureCoordinator &c) { c.logWebEvent(Event::Kind::webNetFail, payload); });
    } else if (name == QLatin1String("maskTampered")) {
        coverWhileMasked();
    } else if (name == QLatin1String("pixelsRead")) {
        // Told by the page's own top document, masked or not: its origin and
        // those of the frames whose documents read the pixels or passed them
        // up. Every later document of these origins, in any frame, counts as
        // having read them.
        const qsizetype known = m_pixelsReadOrigins.size();
        QStringList told { raw.value(QStringLiteral("url")).toString() };
        const QJsonArray origins = raw.value(QStringLiteral("origins")).toArray();
        for (qsizetype i = 0; i < origins.size() && i < 64; ++i)
            told << origins.at(i).toString();
        for (const QString &text : told) {
            const QUrl at(text);
            if (at.isValid() && !at.isEmpty() && (at.isLocalFile() || !at.host().isEmpty()))
                m_pixelsReadOrigins.insert(originOf(at));
        }
        if (m_pixelsReadOrigins.size() != known) {
            makePageScripts();
            installPageScripts();
        }
        // A document of this page read them, or is of an origin that did,
        // whatever the top page's origin.
        coverWhileMasked(pixelsReadNotice(), pixelsReadLogLine());
    } else if (name == QLatin1String("maskShown")) {
        maskConfirmed(raw.value(QStringLiteral("token")).toDouble(-1));
    } else if (name == QLatin1String("navigation")) {
        const QJsonValue url = raw.value(QStringLiteral("url"));
        if (!url.isString())
            return;
        setUrlString(url.toString());
        forward([payload](CaptureCoordinator &c) { c.logWebEvent(Event::Kind::webNav, payload); });
    }
}

QFuture<std::optional<QImage>> WebCompanionController::takeSnapshot(const QRectF &rect)
{
    QPromise<std::optional<QImage>> promise;
    promise.start();
    std::optional<QImage> image;
    if (m_webView && rect.width() >= 1 && rect.height() >= 1) {
        const QRect area = rect.toAlignedRect().intersected(m_webView->rect());
        if (!area.isEmpty())
            image = m_webView->grab(area).toImage();
    }
    promise.addResult(image);
    promise.finish();
    return promise.future();
}
