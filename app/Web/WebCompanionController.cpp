#include "Web/WebCompanionController.h"

#include "Browser/PinPictureSecrets.h"
#include "Browser/SecretFieldRule.h"
#include "Capture/CaptureCoordinator.h"
#include "Core/TandrelLog.h"
#include "Platform/SharedGlContext.h"
#include "Web/PageCursorGuard.h"
#include "Web/PageEndCover.h"
#include "Web/PinHoverOutline.h"
#include "Web/WebCompanionBridge.h"
#include "Web/WebCompanionPage.h"
#include "Web/WebReportScrubber.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDrag>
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
#include <QWebEngineHistory>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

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

// Hands every event of the application to `filter` while it is installed:
// the windows the engine opens are not the view's children.
class EventWatch : public QObject
{
public:
    EventWatch(QObject *parent, std::function<void(QObject *, QEvent *)> filter)
        : QObject(parent)
        , m_filter(std::move(filter))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        m_filter(watched, event);
        return false;
    }

private:
    std::function<void(QObject *, QEvent *)> m_filter;
};

const char kVouchScript[] = "(function () { try { var c = window.__tandrel_control; "
                            "return !!(c && c.vouchesForPopup && c.vouchesForPopup()); } "
                            "catch (e) { return false; } })()";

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
        // Asked again, not anew: a page slower to answer than the retries
        // come still lifts the cover with its answer to an earlier question
        // (a new document raises the question the cover waits for).
        if (m_unconfirmedCover && m_isPrivacyMasked) {
            applyPrivacyMask();
            ask(++m_maskToken);
        } else {
            m_confirmationRetry.stop();
        }
    });
    m_checkingTimeout.setSingleShot(true);
    m_checkingTimeout.setInterval(maskConfirmationTimeoutMs);
    connect(&m_checkingTimeout, &QTimer::timeout, this, [this] {
        // Checked for too long: said as it is, and asked again until it answers.
        if (isChecking())
            coverUntilConfirmed();
    });
    m_maskShownTimeout.setSingleShot(true);
    connect(&m_maskShownTimeout, &QTimer::timeout, this, [this] {
        // A page that has not confirmed its mask (its main thread busy, a
        // document that never answers) is covered whole, outside its reach,
        // until it does: the recording starts with nothing of it in clear.
        // Confirmed, with no paint of the view since, a picture still has the
        // page's boxes of its secrets blanked in it.
        if (!m_waitingForPaint && !m_maskShownWaiters.empty()) {
            coverUntilConfirmed();
            m_shownUnconfirmed = true;
        }
        finishMaskShown();
    });
    m_popupRecheck.setInterval(20);
    connect(&m_popupRecheck, &QTimer::timeout, this, &WebCompanionController::askPageAboutPopups);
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
    // A companion that goes shows nothing any more: its pictures end without
    // one, its waiters go on, and its page's late callbacks find nothing.
    for (auto pending = m_pendingPictures; const auto &picture : pending)
        finishPicture(picture, std::nullopt);
    ++m_maskToken;
    // A cover put up for a page that never confirmed, or a document that
    // never answered, says nothing of where the page's secrets are drawn.
    m_shownAfterPaint = !m_shownUnconfirmed;
    m_shownUnconfirmed = false;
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
    connect(m_page, &WebCompanionPage::documentMade, this,
        [this](const QString &document, bool waited, const MadeDocument &made) {
        // The new document has the page script: it is covered until it
        // confirms. A word that came late (on the console) may be from a
        // document the load under way replaces: it ends no wait.
        if (waited && m_loadPending && m_load.broughtBy(made, m_page->url(), m_page->requestedUrl()))
            m_madeSinceLoad.insert(document);
        // The document named before may be gone: none speaks for the view
        // until the engine names one again.
        m_currentDocument.clear();
        m_currentIsViewer = false;
        checkUntilConfirmed();
    });
    connect(m_page, &WebCompanionPage::documentReopened, this, [this] {
        // A document of its own, covered until it confirms; but the page's,
        // not the one a load under way commits: it ends no wait for it.
        m_currentDocument.clear();
        m_currentIsViewer = false;
        checkUntilConfirmed();
    });
    connect(m_page, &WebCompanionPage::popupDoubted, this, &WebCompanionController::coverPopupsAndAsk);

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
            m_page->setWordKey(QString::fromLatin1(key.toHex()));
            // Another, shared by the mask and the hook in the page's world:
            // a realm answers with it whether it was opened in time, and no
            // page script can ask or answer in its place.
            QByteArray realmKey(32, Qt::Uninitialized);
            QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(realmKey.data()),
                reinterpret_cast<quint32 *>(realmKey.data() + realmKey.size()));
            const QString realmKeyText = QString::fromLatin1(realmKey.toHex());
            pageScript.replace(QStringLiteral("__TANDREL_REALM_KEY__"), realmKeyText);
            m_pageScriptSource = QString::fromUtf8(channelScript.readAll()) + QLatin1Char('\n') + pageScript;
            makePageScripts();
            // In the page's own world, before the page's scripts: shadow
            // roots are made open underneath, so the mask reaches into them.
            QFile shadowRoots(QStringLiteral(":/Scripts/shadow-roots.js"));
            if (shadowRoots.open(QIODevice::ReadOnly)) {
                QWebEngineScript script;
                script.setName(QStringLiteral("tandrel-shadow-roots"));
                script.setSourceCode(QString::fromUtf8(shadowRoots.readAll())
                        .replace(QStringLiteral("__TANDREL_REALM_KEY__"), realmKeyText));
                script.setInjectionPoint(QWebEngineScript::DocumentCreation);
                script.setWorldId(QWebEngineScript::MainWorld);
                script.setRunsOnSubFrames(true);
                m_shadowRootScript = script;
            } else {
                printLine(QStringLiteral("❌ Tandrel: failed to read shadow-roots.js: ")
                    + shadowRoots.errorString());
            }
            installPageScripts();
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
    // The engine's drag is made a child of the view.
    m_webView->installEventFilter(this);
    m_cursorGuard->setActive(m_isPrivacyMasked);
    m_pageEndCover = new PageEndCover(
        m_webView, [this] { reloadPage(); }, this);
    m_pinOutline = new PinHoverOutline(m_webView, this);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, &WebCompanionController::rendererEnded);
    connect(m_page, &QWebEnginePage::urlChanged, this, &WebCompanionController::navigationCommitted);
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        // Lines of a document that never reported are kept, but not their text.
        releaseHeldConsoleLinesRedacted();
        // The document now shown may go at any moment: none is current
        // until the engine names one again.
        ++m_loadEpoch;
        m_currentDocument.clear();
        m_currentIsViewer = false;
        m_madeSinceLoad.clear();
        // The engine began the navigation when this controller asked for it
        // (if it did), and before it said it started.
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        m_load = TopLoadUnderWay(m_page->url(), m_page->requestedUrl(), m_loadAskedAtMs, now);
        m_loadAskedAtMs.reset();
        setLoading(true);
        topLoadStarted();
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebCompanionController::navigationFinished);
    connect(m_page, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest &request) {
        if (request.isMainFrame() && request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation)
            m_load.redirectedTo(request.url());
    });
    connect(m_page, &WebCompanionPage::consoleMessage, this,
        [this](const QString &level, const QString &text, int line, const QString &source) {
            holdConsoleLine(QJsonObject { { QStringLiteral("level"), level }, { QStringLiteral("text"), text },
                { QStringLiteral("line"), line }, { QStringLiteral("source"), source } });
        });
    connect(m_page, &WebCompanionPage::secretFieldsTold, this,
        [this](const QString &told) {
            m_consoleSecrets.learn(told);
            askSecretFields();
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
    // The engine runs scripts of one injection point in the order they were
    // put in: the page's world is hooked before the mask first asks it.
    if (m_shadowRootScript)
        scripts.insert(*m_shadowRootScript);
    const std::optional<QWebEngineScript> &script
        = m_isPrivacyMasked ? m_maskedInjectUserScript : m_injectUserScript;
    if (script)
        scripts.insert(*script);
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

bool WebCompanionController::drawnFromItsDocument(const QUrl &url)
{
    // The engine's first, empty document, before anything loads.
    if (url.isEmpty())
        return true;
    // Documents made from bytes the engine parses by their type (which the
    // page script then judges); about:blank is empty markup. Every other
    // scheme is drawn by the engine itself, or from what the page script
    // does not see as it is drawn: a page's source (view-source:), the
    // engine's own pages (chrome:, devtools:, qrc:, about: other than
    // blank), an extension's viewer.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank");
    static const QStringList made { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
        QStringLiteral("data"), QStringLiteral("blob") };
    return made.contains(scheme);
}

bool WebCompanionController::showsItsDocument() const
{
    if (m_currentIsViewer)
        return false;
    // The address the view shows and the history's current entry: either
    // one of a viewer's, and the view may show the viewer.
    if (!drawnFromItsDocument(m_page->url()))
        return false;
    const QWebEngineHistoryItem current = m_page->history()->currentItem();
    return !current.isValid() || drawnFromItsDocument(current.url());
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
    m_loadAskedAtMs = double(QDateTime::currentMSecsSinceEpoch());
    m_page->load(url);
    m_loadTimeout.start();
}

void WebCompanionController::holdConsoleLine(const QJsonObject &line)
{
    // Bounded: past it, lines are not recorded rather than recorded unread.
    constexpr size_t kMostHeld = 1000;
    if (m_heldConsoleLines.size() >= kMostHeld)
        return;
    m_heldConsoleLines.emplace_back(++m_consoleLinesSeen, line);
    askSecretFields();
}

void WebCompanionController::releaseHeldConsoleLinesRedacted()
{
    auto held = std::move(m_heldConsoleLines);
    m_heldConsoleLines.clear();
    for (auto &[number, line] : held) {
        line.insert(QStringLiteral("text"),
            ConsoleSecretRedactor::redactedWhole(line.value(QStringLiteral("text")).toString()));
        handleMessage(QJsonObject {
            { QStringLiteral("kind"), QStringLiteral("console") }, { QStringLiteral("payload"), line } });
    }
}

void WebCompanionController::askSecretFields()
{
    if (m_askingSecretFields || m_heldConsoleLines.empty())
        return;
    m_askingSecretFields = true;
    const quint64 upTo = m_consoleLinesSeen;
    m_page->runJavaScript(
        QStringLiteral("window.__tandrel_control ? window.__tandrel_control.secretFieldsHeld() : null"),
        QWebEngineScript::ApplicationWorld, [self = QPointer<WebCompanionController>(this), upTo](const QVariant &told) {
            if (!self)
                return;
            // A document with no page script of Tandrel's shows no field it
            // reads; one still loading is asked again when it tells more.
            if (told.userType() == QMetaType::QString && !self->m_consoleSecrets.learn(told.toString())) {
                self->m_askingSecretFields = false;
                return;
            }
            auto &held = self->m_heldConsoleLines;
            std::vector<std::pair<quint64, QJsonObject>> ready;
            while (!held.empty() && held.front().first <= upTo) {
                ready.push_back(std::move(held.front()));
                held.erase(held.begin());
            }
            self->m_askingSecretFields = false;
            for (auto &[number, line] : ready) {
                line.insert(QStringLiteral("text"),
                    self->m_consoleSecrets.redacted(line.value(QStringLiteral("text")).toString()));
                self->handleMessage(QJsonObject {
                    { QStringLiteral("kind"), QStringLiteral("console") }, { QStringLiteral("payload"), line } });
            }
            self->askSecretFields();
        });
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
    // A new document tells its own hover; pinning off outlines nothing.
    if (m_pinOutline)
        m_pinOutline->hide();
    evaluate(QStringLiteral("window.__tandrel_control.setPinningMode(%1)")
                 .arg(m_isPinningMode ? QStringLiteral("true") : QStringLiteral("false")),
        QString());
}

void WebCompanionController::setPrivacyMask(bool on)
{
    const bool turnedOn = on && !m_isPrivacyMasked;
    if (m_isPrivacyMasked != on) {
        m_isPrivacyMasked = on;
        emit isPrivacyMaskedChanged();
    }
    if (!on) {
        m_loadPending = false;
        uncover();
        stopChecking();
    } else {
        coverIfPixelsRead();
    }
    if (m_cursorGuard)
        m_cursorGuard->setActive(on);
    if (on) {
        closeEnginePopups();
        cancelEngineDrag();
    } else {
        uncoverPopups();
    }
    watchEngineWindows(on);
    // Documents made from now on take the mask at their creation; those
    // already there take it by the push.
    const std::optional<QWebEngineScript> &script = on ? m_maskedInjectUserScript : m_injectUserScript;
    if (script && m_page->scripts().find(script->name()).isEmpty())
        installPageScripts();
    // The page shows nothing until it has confirmed the mask it is sent now;
    // a load under way may make a document that never says it was made.
    if (turnedOn && m_isLoading)
        topLoadStarted();
    else if (turnedOn)
        checkUntilConfirmed();
    else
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
    showUnconfirmedCover();
    // The page is asked again until it answers: the question already sent
    // may be lost with a document that goes.
    m_confirmationRetry.start();
    askForConfirmation();
}

void WebCompanionController::showUnconfirmedCover()
{
    stopChecking();
    // A cover shown for the rest of the recording stays as it says.
    if (isCovered() && !m_unconfirmedCover)
        return;
    const bool viewer = !showsItsDocument();
    const QString text = viewer
        ? tr("This page is drawn by the browser's own viewer (a page's source, plain text, a PDF or the "
             "like), which the privacy mask cannot reach, so it stays hidden while recording.")
        : tr("This page has not confirmed its privacy mask yet, so it stays hidden until it does.");
    const auto *label = qobject_cast<const QLabel *>(m_tamperCover.data());
    if (!isCovered() || !label || label->text() != text)
        coverWhileMasked(text,
            viewer ? QStringLiteral("the web companion shows a page its privacy mask cannot reach; "
                                    "the view is covered while it does")
                   : QStringLiteral("the web companion's page has not confirmed its privacy mask; "
                                    "the view is covered until it does"));
    m_unconfirmedCover = true;
}

void WebCompanionController::coverViewer()
{
    showUnconfirmedCover();
    // Asked again now and then: a later document of the page's own may
    // confirm, and lift the cover.
    if (!m_confirmationRetry.isActive())
        m_confirmationRetry.start();
    // Nothing of the page is on the screen: the recording may start.
    if (!m_maskShownWaiters.empty() && !m_waitingForPaint) {
        m_shownUnconfirmed = true;
        finishMaskShown();
    }
}

void WebCompanionController::askForConfirmation()
{
    const quint64 token = ++m_maskToken;
    m_unconfirmedToken = token;
    applyPrivacyMask();
    ask(token);
}

void WebCompanionController::ask(quint64 token, std::function<void(const QString &)> answered)
{
    // Run in the top document the engine has when the question reaches it;
    // the answer names it.
    // The answer also says whether the document is drawn from its own
    // elements (a viewer's document never confirms).
    const quint64 epoch = m_loadEpoch;
    m_page->runJavaScript(QStringLiteral("(function () { try { var c = window.__tandrel_control; "
                                         "if (!c || !c.confirmPrivacyMask || !c.documentId) return ''; "
                                         "c.confirmPrivacyMask(%1); return String(c.documentId()) + "
                                         "(c.drawnAsItsElements && c.drawnAsItsElements() ? '' : ' viewer'); } "
                                         "catch (e) { return ''; } })()")
                              .arg(token),
        QWebEngineScript::ApplicationWorld,
        [this, epoch, answered = std::move(answered)](const QVariant &result) {
            const QString text = result.toString();
            const QString document = text.section(QLatin1Char(' '), 0, 0);
            documentNamed(epoch, document);
            if (!document.isEmpty() && document == m_currentDocument) {
                m_currentIsViewer = text.endsWith(QLatin1String(" viewer"));
                if (m_currentIsViewer && m_isPrivacyMasked)
                    coverViewer();
            }
            if (answered)
                answered(document);
        });
}

void WebCompanionController::documentNamed(quint64 loadEpoch, const QString &document)
{
    // Asked before a top-level load began or ended: the document answering
    // may be the one it replaced.
    if (document.isEmpty() || loadEpoch != m_loadEpoch || document == m_currentDocument)
        return;
    if (m_loadPending) {
        // Under way, only a document that said it was made since the load
        // began is the load's; the one before answers until it goes.
        if (!m_madeSinceLoad.contains(document)) {
            if (!m_madeSinceLoad.isEmpty() && m_isPrivacyMasked)
                QTimer::singleShot(20, this, [this, loadEpoch] {
                    if (loadEpoch == m_loadEpoch && m_loadPending)
                        checkUntilConfirmed();
                });
            return;
        }
        m_loadPending = false;
    }
    m_currentDocument = document;
    m_currentIsViewer = false;
    if (m_unnamedDocument == document) {
        m_unnamedDocument.clear();
        maskConfirmed(m_unnamedToken, document);
    }
}

void WebCompanionController::checkUntilConfirmed()
{
    if (!m_isPrivacyMasked || !m_webView || isPageEnded())
        return;
    ++m_coverGeneration;
    const quint64 token = ++m_maskToken;
    // A cover up for want of a confirmation waits for this document's own.
    if (m_unconfirmedCover)
        m_unconfirmedToken = token;
    if (!isCovered()) {
        if (!m_checkingCover) {
            auto *cover = new QLabel(tr("Checking the page\u2026"), m_webView);
            cover->setObjectName(QStringLiteral("webCompanionCheckingCover"));
            cover->setAlignment(Qt::AlignCenter);
            cover->setAutoFillBackground(true);
            // Only the picture is covered: a press during the check reaches
            // the page, which refuses what would show a secret (a drag, a
            // secret select's list) by itself.
            cover->setAttribute(Qt::WA_TransparentForMouseEvents);
            cover->setAccessibleName(cover->text());
            m_checkingCover = cover;
        }
        m_checkingCover->setGeometry(m_webView->rect());
        m_checkingCover->raise();
        m_checkingCover->show();
        // On the screen now, not at the next turn of the event loop: a
        // screenshot taken meanwhile shows no page either.
        if (m_checkingCover->isVisible())
            m_checkingCover->repaint();
        m_checkingToken = token;
        // Counted from the check's start: asked again meanwhile (a load's
        // end, a document made), the page still has not confirmed.
        if (!m_checkingTimeout.isActive())
            m_checkingTimeout.start();
    }
    applyPrivacyMask();
    ask(token);
}

void WebCompanionController::topLoadStarted()
{
    if (!m_isPrivacyMasked || !m_webView || isPageEnded())
        return;
    m_loadPending = true;
    checkUntilConfirmed();
}

void WebCompanionController::stopChecking()
{
    m_checkingTimeout.stop();
    if (m_checkingCover)
        m_checkingCover->hide();
}

void WebCompanionController::confirmedWhileCovered()
{
    // The document a load replaces confirms nothing for what the load makes.
    if (m_loadPending)
        return;
    m_confirmationRetry.stop();
    // The page drew its mask three frames ago, and the engine hands the view
    // a frame only in the order drawn: what the view paints next is masked.
    if (!m_unconfirmedCover || !m_tamperCover || !m_isPrivacyMasked)
        return;
    m_unconfirmedCover = false;
    TandrelLog::line(
        QStringLiteral("the web companion's page confirmed its privacy mask; the view is shown"));
    m_tamperCover->hide();
}

void WebCompanionController::whenShown(std::function<void()> shown)
{
    // A page not on screen, or no mask: the screen shows nothing to hide.
    if (!m_isPrivacyMasked || !m_webView || !m_webView->isVisible() || m_webView->window()->isMinimized()
        || isPageEnded()) {
        // Masked but not on screen: nothing was painted after a confirmation.
        m_shownAfterPaint = !m_isPrivacyMasked;
        shown();
        return;
    }
    m_maskShownWaiters.push_back(std::move(shown));
    if (m_maskShownWaiters.size() > 1)
        return; // the confirmation under way answers every waiter
    const quint64 token = ++m_maskToken;
    m_shownToken = token;
    m_waitingForPaint = false;
    m_maskShownTimeout.start(maskConfirmationTimeoutMs);
    // The push made just before is evaluated first: the page masks, then confirms.
    applyPrivacyMask();
    ask(token, [this, token](const QString &document) {
        // A document without the page script has nothing it could mask.
        if (!m_maskShownWaiters.empty() && token == m_shownToken && document.isEmpty()) {
            m_shownUnconfirmed = true;
            finishMaskShown();
        }
    });
}

bool WebCompanionController::isEngineWindow(const QWidget *window) const
{
    if (!m_webView || !window || !window->isWindow() || window == m_webView->window())
        return false;
    const QWidget *owner = window->parentWidget();
    while (owner && owner != m_webView)
        owner = owner->parentWidget();
    return owner != nullptr;
}

void WebCompanionController::closeEnginePopups()
{
    if (!m_webView)
        return;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // Whatever kind of window the engine made it (a list is a popup,
        // suggestions may be a tool tip).
        if (!window->isVisible() || !isEngineWindow(window))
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

void WebCompanionController::watchEngineWindows(bool on)
{
    if (on == m_watchingEngineWindows)
        return;
    m_watchingEngineWindows = on;
    if (!m_engineWindowWatch) {
        m_engineWindowWatch = new EventWatch(this, [this](QObject *watched, QEvent *event) {
            if (!m_isPrivacyMasked || !watched->isWidgetType())
                return;
            auto *widget = static_cast<QWidget *>(watched);
            // Shown: covered before it is first drawn.
            if (event->type() == QEvent::Show && isEngineWindow(widget))
                coverPopup(widget);
            else if (event->type() == QEvent::Resize)
                for (const QPointer<QWidget> &cover : m_popupCovers)
                    if (cover && cover->parentWidget() == widget)
                        cover->setGeometry(widget->rect());
        });
    }
    if (on)
        qApp->installEventFilter(m_engineWindowWatch);
    else
        qApp->removeEventFilter(m_engineWindowWatch);
}

void WebCompanionController::coverPopup(QWidget *popup)
{
    for (const QPointer<QWidget> &cover : m_popupCovers) {
        if (cover && cover->parentWidget() == popup) {
            cover->show();
            askPageAboutPopups();
            return;
        }
    }
    auto *cover = new QLabel(tr("Hidden while recording"), popup);
    cover->setObjectName(QStringLiteral("webCompanionPopupCover"));
    cover->setAlignment(Qt::AlignCenter);
    cover->setAutoFillBackground(true);
    cover->setGeometry(popup->rect());
    cover->raise();
    cover->show();
    m_popupCovers.emplace_back(cover);
    askPageAboutPopups();
}

void WebCompanionController::askPageAboutPopups()
{
    const quint64 question = ++m_popupQuestion;
    m_page->runJavaScript(QString::fromLatin1(kVouchScript), QWebEngineScript::ApplicationWorld,
        [this, question](const QVariant &answer) {
            // A later question (a popup shown since) is answered later.
            if (question != m_popupQuestion || !m_isPrivacyMasked)
                return;
            const bool vouched = answer.toBool();
            bool anyOpen = false;
            std::erase_if(m_popupCovers, [](const QPointer<QWidget> &cover) { return cover.isNull(); });
            for (const QPointer<QWidget> &cover : m_popupCovers) {
                cover->setVisible(!vouched);
                anyOpen = anyOpen || cover->parentWidget()->isVisible();
            }
            if (anyOpen)
                m_popupRecheck.start();
            else
                m_popupRecheck.stop();
        });
}

void WebCompanionController::coverPopupsAndAsk()
{
    if (!m_isPrivacyMasked)
        return;
    std::erase_if(m_popupCovers, [](const QPointer<QWidget> &cover) { return cover.isNull(); });
    for (const QPointer<QWidget> &cover : m_popupCovers) {
        cover->raise();
        cover->show();
    }
    askPageAboutPopups();
}

void WebCompanionController::uncoverPopups()
{
    m_popupRecheck.stop();
    ++m_popupQuestion;
    for (const QPointer<QWidget> &cover : m_popupCovers)
        delete cover.data();
    m_popupCovers.clear();
}

void WebCompanionController::cancelEngineDrag()
{
    // Its picture goes, and its data goes unused: the engine is told the
    // drag ended with nothing dropped.
    if (m_engineDrag)
        QDrag::cancel();
}

void WebCompanionController::maskConfirmed(double token, const QString &document)
{
    // A list opened while the mask was on its way to the page, and a drag.
    if (m_isPrivacyMasked) {
        closeEnginePopups();
        cancelEngineDrag();
    }
    // Only the document the engine named last speaks for what the view
    // shows: a gone one's late answer lifts nothing, and one not named yet
    // is heard once the engine names it.
    if (document.isEmpty() || document != m_currentDocument) {
        if (!m_isPrivacyMasked || document.isEmpty())
            return;
        m_unnamedDocument = document;
        m_unnamedToken = token;
        // A document the engine has not named while one is shown: what the
        // view shows is asked again, covered.
        if (!m_currentDocument.isEmpty() && !m_loadPending && !isChecking())
            checkUntilConfirmed();
        return;
    }
    // A document drawn by one of the engine's viewers confirms a mask that
    // does not reach what the view shows: it lifts nothing.
    if (m_isPrivacyMasked && !showsItsDocument()) {
        coverViewer();
        return;
    }
    // A question asked later than the one a cover waits for is answered by
    // the same document or a later one, which masked itself at creation.
    if (m_unconfirmedCover && m_isPrivacyMasked && token >= double(m_unconfirmedToken))
        confirmedWhileCovered();
    if (m_isPrivacyMasked && !m_loadPending && isChecking() && token >= double(m_checkingToken)) {
        // The page drew its mask three frames ago, and the engine hands the
        // view a frame only in the order drawn: shown in this same turn.
        m_checkingConfirmed = m_coverGeneration;
        stopChecking();
    }
    if (m_maskShownWaiters.empty() || token < double(m_shownToken) || m_waitingForPaint)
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
    // A hidden view paints nothing more: a picture waiting for its paint is grey.
    if (watched == m_webView && event->type() == QEvent::Hide && !m_pendingPictures.empty())
        endPendingPictures();
    if (watched == m_webView && event->type() == QEvent::Resize) {
        if (m_tamperCover)
            m_tamperCover->setGeometry(m_webView->rect());
        if (m_checkingCover)
            m_checkingCover->setGeometry(m_webView->rect());
    }
    // The engine makes its drag a child of the view and runs it at once: it
    // is known from the next turn of the drag's own event loop, and ended
    // there while masked.
    if (watched == m_webView && event->type() == QEvent::ChildAdded) {
        const QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                if (!qobject_cast<QDrag *>(child.data()))
                    return;
                m_engineDrag = child;
                if (m_isPrivacyMasked)
                    cancelEngineDrag();
            },
            Qt::QueuedConnection);
    }
    // The first paint may still show a frame drawn before the mask; the
    // second shows one drawn after it.
    if (m_waitingForPaint && watched == m_paintedSurface && event->type() == QEvent::Paint
        && --m_paintsToWait == 0)
        QTimer::singleShot(0, this, [this] { finishMaskShown(); });
    return QObject::eventFilter(watched, event);
}

void WebCompanionController::finishMaskShown()
{
    // Shown on a confirmation of the document the view is checked for: the
    // view shows it as the waiters are told.
    if (m_waitingForPaint && isChecking() && m_checkingConfirmed == m_coverGeneration)
        stopChecking();
    m_maskShownTimeout.stop();
    if (m_paintedSurface)
        m_paintedSurface->removeEventFilter(this);
    m_paintedSurface = nullptr;
    m_waitingForPaint = false;
    ++m_maskToken;
    // A cover put up for a page that never confirmed, or a document that
    // never answered, says nothing of where the page's secrets are drawn.
    m_shownAfterPaint = !m_shownUnconfirmed;
    m_shownUnconfirmed = false;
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
    // A load asked for while another was under way may have had no start of
    // its own: its moment says nothing of the next.
    m_loadAskedAtMs.reset();
    setLoading(false);
    m_loadTimeout.stop();
    // Whatever the load made (or kept) is asked anew; a document without
    // the page script never answers and stays covered. An answer given
    // before now may be from the document the load replaced.
    ++m_loadEpoch;
    if (m_loadPending || m_currentDocument.isEmpty()) {
        m_loadPending = false;
        m_madeSinceLoad.clear();
        checkUntilConfirmed();
    }
    // A load finished in a renderer that runs: what the view shows is a page again.
    if (isPageEnded() && m_page->renderProcessPid() > 0)
        pageShownAgain();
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
    } else if (name == QLatin1String("pinHover")) {
        const QJsonObject bounds = raw.value(QStringLiteral("bounds")).toObject();
        const QRectF box(bounds.value(QStringLiteral("left")).toDouble(), bounds.value(QStringLiteral("top")).toDouble(),
            bounds.value(QStringLiteral("width")).toDouble(), bounds.value(QStringLiteral("height")).toDouble());
        if (m_pinOutline && m_isPinningMode && !bounds.isEmpty())
            m_pinOutline->showAround(box);
        else if (m_pinOutline)
            m_pinOutline->hide();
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
        maskConfirmed(raw.value(QStringLiteral("token")).toDouble(-1),
            raw.value(QStringLiteral("document")).toString());
    } else if (name == QLatin1String("navigation")) {
        const QJsonValue url = raw.value(QStringLiteral("url"));
        if (!url.isString())
            return;
        setUrlString(url.toString());
        forward([payload](CaptureCoordinator &c) { c.logWebEvent(Event::Kind::webNav, payload); });
    }
}

struct WebCompanionController::PendingPicture
{
    QPromise<std::optional<QImage>> promise;
    QRectF rect;
    bool done = false;
};

QFuture<std::optional<QImage>> WebCompanionController::takeSnapshot(const QRectF &rect)
{
    auto pending = std::make_shared<PendingPicture>();
    pending->promise.start();
    pending->rect = rect;
    QFuture<std::optional<QImage>> future = pending->promise.future();
    // With its renderer gone the view shows no page: no picture is one, told at once.
    if (!m_webView || !m_page || isPageEnded() || rect.width() < 1 || rect.height() < 1) {
        finishPicture(pending, std::nullopt);
        return future;
    }
    m_pendingPictures.push_back(pending);
    const std::weak_ptr<PendingPicture> waiting = pending;
    QTimer::singleShot(pictureTimeoutMs, this, [this, waiting] {
        // A page that never answers (its main thread busy) gets a grey picture.
        if (const auto late = waiting.lock(); late && !late->done) {
            TandrelLog::line(QStringLiteral("the web companion's page did not answer for a pin's picture; it is grey"));
            finishPicture(late, pictureOf(late->rect, PinPictureSecrets()));
        }
    });
    // Masked, the picture is taken from what the view painted after the page
    // confirmed its mask (or from the cover shown when it did not), never
    // from a frame the engine drew before the blur reached the screen.
    whenShown([self = QPointer<WebCompanionController>(this), waiting] {
        const auto pending = waiting.lock();
        if (!self || !pending || pending->done)
            return;
        if (!self->m_page || self->isPageEnded()) {
            self->finishPicture(pending, std::nullopt);
            return;
        }
        const bool painted = self->m_shownAfterPaint;
        const QRectF rect = pending->rect;
        // The secrets' boxes again as the page is now: a secret moved into
        // the pinned box after the click is blanked too (the caller blanks
        // the boxes told with the pin).
        const QString ask = QStringLiteral("(function () { try { return window.__tandrel_control.pictureSecrets(%1, %2, %3, %4); }"
                                           " catch (e) { return null; } })()")
                                .arg(rect.left())
                                .arg(rect.top())
                                .arg(rect.width())
                                .arg(rect.height());
        self->m_page->runJavaScript(ask, QWebEngineScript::ApplicationWorld,
            [self, waiting, painted](const QVariant &answer) {
                const auto pending = waiting.lock();
                if (!self || !pending || pending->done)
                    return;
                // Not shown after the mask, not on screen now, or a zoomed page
                // (its boxes are not the view's pixels): the page's word places nothing.
                const bool onScreen = self->m_webView && self->m_webView->isVisible()
                    && !self->m_webView->window()->isMinimized();
                const bool trusted = painted && onScreen && qFuzzyCompare(self->m_page->zoomFactor(), 1.0);
                const PinPictureSecrets secrets = trusted
                    ? PinPictureSecrets::fromPayload(
                          QJsonObject{{QLatin1String(PinPictureSecrets::payloadKey), QJsonValue::fromVariant(answer)}})
                    : PinPictureSecrets();
                self->finishPicture(pending, self->pictureOf(pending->rect, secrets));
            });
    });
    return future;
}

std::optional<QImage> WebCompanionController::pictureOf(const QRectF &rect, const PinPictureSecrets &secrets) const
{
    if (!m_webView || isPageEnded())
        return std::nullopt;
    const QRect area = rect.toAlignedRect().intersected(m_webView->rect());
    if (area.isEmpty())
        return std::nullopt;
    return secrets.blanked(m_webView->grab(area).toImage(), rect);
}

void WebCompanionController::finishPicture(const std::shared_ptr<PendingPicture> &pending, std::optional<QImage> image)
{
    if (pending->done)
        return;
    pending->done = true;
    std::erase(m_pendingPictures, pending);
    pending->promise.addResult(std::move(image));
    pending->promise.finish();
}

void WebCompanionController::endPendingPictures()
{
    auto pending = m_pendingPictures;
    for (const auto &picture : pending)
        finishPicture(picture, pictureOf(picture->rect, PinPictureSecrets()));
}

QJsonObject WebCompanionController::pageNote(bool visible, const QString &how)
{
    // Where the page went from the screen and where it came back: nothing
    // the capture holds between the two is the page.
    return QJsonObject {
        { QStringLiteral("text"),
            visible
                ? QStringLiteral("The web companion's page shows again.")
                : QStringLiteral("The web companion's page is not visible from here until it is reloaded: ")
                    + how + QLatin1Char('.') },
        { QStringLiteral("webCompanionPage"),
            visible ? QStringLiteral("visible") : QStringLiteral("notVisible") },
    };
}

bool WebCompanionController::isPageEnded() const
{
    return m_pageEndCover && m_pageEndCover->isShown();
}

QString WebCompanionController::pageEndedNotice() const
{
    return m_pageEndCover ? m_pageEndCover->notice() : QString();
}

void WebCompanionController::reloadPage()
{
    const QUrl url = m_page->url();
    m_loadAskedAtMs = double(QDateTime::currentMSecsSinceEpoch());
    // A renderer that ended before any page committed has nothing to reload.
    if (url.isEmpty())
        m_page->load(QUrl(QString::fromLatin1(startPage)));
    else
        m_page->triggerAction(QWebEnginePage::Reload);
    m_loadTimeout.start();
}

void WebCompanionController::rendererEnded(
    QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    QString how;
    switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
        how = tr("its renderer ended");
        break;
    case QWebEnginePage::AbnormalTerminationStatus:
        how = tr("its renderer stopped with status %1").arg(exitCode);
        break;
    case QWebEnginePage::CrashedTerminationStatus:
        how = tr("its renderer crashed");
        break;
    case QWebEnginePage::KilledTerminationStatus:
        how = tr("its renderer was killed (the system may have run out of memory)");
        break;
    }
    const bool already = isPageEnded();
    const QString notice = tr("This page stopped: %1. Nothing of it shows until it is reloaded.").arg(how);
    if (m_pageEndCover)
        m_pageEndCover->show(notice);
    // A load under way ends with its renderer.
    setLoading(false);
    m_loadTimeout.stop();
    // The engine's own popups went with the renderer; waiters for the mask
    // have no page to wait for.
    closeEnginePopups();
    m_loadPending = false;
    ++m_loadEpoch;
    m_currentDocument.clear();
    m_currentIsViewer = false;
    stopChecking();
    // Nothing was painted after a confirmation, and no picture is taken.
    m_shownUnconfirmed = true;
    if (!m_maskShownWaiters.empty())
        finishMaskShown();
    endPendingPictures();
    TandrelLog::line(QStringLiteral("the web companion's page stopped: %1 (status %2, exit code %3)")
                         .arg(how)
                         .arg(int(status))
                         .arg(exitCode));
    emit pageEndedChanged();
    if (already)
        return;
    const QJsonObject note = pageNote(false, how);
    forward([this, note](CaptureCoordinator &c) {
        c.logWebEvent(Event::Kind::annotation, note);
        // A capture that starts before the page is back is told at its start.
        disconnect(m_captureStartWhileEnded);
        m_captureStartWhileEnded
            = connect(&c, &CaptureCoordinator::isRecordingChanged, this, [this, &c, note] {
                  if (c.isRecording() && isPageEnded())
                      c.logWebEvent(Event::Kind::annotation, note);
              });
    });
}

void WebCompanionController::pageShownAgain()
{
    if (m_pageEndCover)
        m_pageEndCover->hide();
    TandrelLog::line(QStringLiteral("the web companion's page shows again"));
    emit pageEndedChanged();
    forward([this, note = pageNote(true, QString())](CaptureCoordinator &c) {
        disconnect(m_captureStartWhileEnded);
        c.logWebEvent(Event::Kind::annotation, note);
    });
}
