#pragma once

#include "Platform/WebCompanionPrivacyMask.h"
#include "Platform/WebPageSnapshotSource.h"
#include "Web/ConsoleSecretRedactor.h"
#include "Web/TopLoadUnderWay.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CaptureCoordinator;
class QWebChannel;
class PageCursorGuard;
class PageEndCover;
class PinHoverOutline;
class PinPictureSecrets;
class QWebEngineProfile;
class WebCompanionBridge;
class WebCompanionPage;

// The in-app web companion: one web view with Tandrel's page script in every
// page, whose pins, console messages, failed loads and navigations go into
// the running capture, and the capture's privacy mask pushed into each page.
// Page script, web channel and every evaluation live in an isolated script
// world, so the page's own scripts reach none of them.
class WebCompanionController : public QObject, public WebCompanionPrivacyMask, public WebPageSnapshotSource
{
    Q_OBJECT
    Q_PROPERTY(QString urlString READ urlString WRITE setUrlString NOTIFY urlStringChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isPinningMode READ isPinningMode NOTIFY isPinningModeChanged)
    Q_PROPERTY(bool isPrivacyMasked READ isPrivacyMasked NOTIFY isPrivacyMaskedChanged)

public:
    static constexpr int loadTimeoutMs = 60'000;
    // How long a screen recording waits for the page to confirm its mask, and
    // then for the view to paint it.
    static constexpr int maskConfirmationTimeoutMs = 2'000;
    static constexpr int maskPaintTimeoutMs = 300;
    // A pin's picture waits this long at most for the page; then it is grey.
    static constexpr int pictureTimeoutMs = 10'000;
    static constexpr const char *startPage = "about:blank";

    // Reports go to `coordinator` (the process's one when none is given).
    explicit WebCompanionController(CaptureCoordinator *coordinator = nullptr, QObject *parent = nullptr);
    ~WebCompanionController() override;

    // Why the web view cannot start in this process, or empty when it can:
    // the browser engine aborts the whole process when it is asked to run as
    // root with its sandbox on.
    static QString unavailableReason();
    // Made on first use and kept until the process ends.
    static WebCompanionController &shared();
    static bool hasShared();

    QString urlString() const { return m_urlString; }
    void setUrlString(const QString &text);
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    bool isPinningMode() const { return m_isPinningMode; }
    bool isPrivacyMasked() const { return m_isPrivacyMasked; }
    // Whether the view is covered because its page undid the mask (or has
    // not confirmed it in time).
    bool isCovered() const { return m_tamperCover && !m_tamperCover->isHidden(); }
    // Whether the view is covered while the page is asked to confirm its
    // mask: from the mask going on, and from each new top document's
    // creation, until the page confirms (or the wait turns into the cover
    // above).
    bool isChecking() const { return m_checkingCover && !m_checkingCover->isHidden(); }
    // Whether the page's renderer ended and no page shows since; what the
    // view and the window say about it meanwhile.
    bool isPageEnded() const;
    QString pageEndedNotice() const;
    PageEndCover *pageEndCover() const { return m_pageEndCover; }
    PinHoverOutline *pinOutline() const { return m_pinOutline; }
    // Loads the page again, with a new renderer when the last one ended.
    void reloadPage();

    // The one web view; a window may adopt it. Null only after its host window deleted it.
    QWebEngineView *webView() const { return m_webView; }
    std::optional<QWebEngineScript> injectUserScript() const { return m_injectUserScript; }

    void loadURL();
    void togglePinningMode();
    // Sets pinning on or off; nothing happens when it already is.
    void setPinningMode(bool on);
    void setPrivacyMask(bool on);
    void setPrivacyMask(State state) override { setPrivacyMask(state == State::on); }
    // Once the view shows the page masked: the page script confirms that the
    // page and its frames have drawn the mask, and the view has painted since.
    void whenShown(std::function<void()> shown) override;
    QFuture<std::optional<QImage>> takeSnapshot(const QRectF &rect) override;

    // One message the page script posted to "tandrel".
    void handleMessage(const QJsonValue &body);
    // How often a popup shown uncovered is asked about again (tests set it
    // long, to see what the page's own word does alone).
    void setPopupRecheckInterval(int ms) { m_popupRecheck.setInterval(ms); }

signals:
    void urlStringChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void isLoadingChanged();
    void isPinningModeChanged();
    void isPrivacyMaskedChanged();
    void pageEndedChanged();

private:
    void setupWebView();
    // The page script for each state of the mask, from its source and what
    // is known now; and the state's one put in place for the next documents.
    void makePageScripts();
    void installPageScripts();
    // A document's origin as the page itself names it.
    static QString originOf(const QUrl &url);
    // The origins whose documents read pixels back, as a JSON array.
    QString readOriginsJson() const;
    void applyPrivacyMask();
    // Every new document starts with pinning off: the mode is pushed again.
    void applyPinningMode();
    // Runs script in Tandrel's world; a thrown error comes back as text and is logged.
    void evaluate(const QString &script, const QString &failurePrefix);
    void navigationCommitted();
    void navigationFinished(bool ok);
    void forward(std::function<void(CaptureCoordinator &)> call);
    void setLoading(bool loading);
    // The document named `document` confirmed the question `token`: heard
    // only from the top document the engine last named as its own.
    void maskConfirmed(double token, const QString &document);
    // Asks the page to confirm its mask for `token`; the answer names the
    // document asked (empty: none with the page script), which is then the
    // current one unless a top-level load began or ended meanwhile.
    void ask(quint64 token, std::function<void(const QString &)> answered = {});
    void documentNamed(quint64 loadEpoch, const QString &document);
    // The page undid its mask (or `why` else): the whole view is covered,
    // outside the page's reach, until the mask goes off.
    void coverWhileMasked(const QString &why = QString(), const QString &logLine = QString());
    // The page did not confirm its mask in time: the whole view is covered
    // until it does, and it is asked again until then.
    void coverUntilConfirmed();
    // The cover above, saying why: a page not confirmed yet, or one the
    // engine draws by a viewer of its own.
    void showUnconfirmedCover();
    // The top document is drawn by one of the engine's viewers (a page's
    // source, plain text, a PDF, the engine's own pages): covered whole while
    // it shows, and only a later document's confirmation lifts the cover.
    void coverViewer();
    // Whether an address is of a document drawn from its own elements (as
    // far as its scheme tells), and whether the view shows such a document
    // now (as far as the engine's addresses and the page script tell).
    static bool drawnFromItsDocument(const QUrl &url);
    bool showsItsDocument() const;
    void askForConfirmation();
    void confirmedWhileCovered();
    // The mask went on, or a top document was made masked: the whole view
    // is covered ("Checking the page") until the page confirms its mask.
    void checkUntilConfirmed();
    void stopChecking();
    // A top-level load began while masked: whatever document it makes (an
    // error page, a page whose scripts do not run) may never say it was
    // made, so the view is covered from now until a document made since
    // confirms its mask.
    void topLoadStarted();
    // A document of an origin whose pages read back pixels drawn from an
    // image is covered while masked.
    void coverIfPixelsRead();
    QString pixelsReadNotice() const;
    static QString pixelsReadLogLine();
    void uncover();
    // The engine's own popup windows (a select's list, a picker, a
    // datalist's suggestions) are drawn outside every blur of the page:
    // those open are closed.
    void closeEnginePopups();
    // Whether `window` is one the engine opened for the page (a popup, its
    // suggestions, a dialog), not the one the view stands in.
    bool isEngineWindow(const QWidget *window) const;
    // While masked, a popup the engine opens is covered from its first frame
    // until the page vouches for it (see inject.js, vouchesForPopup).
    void coverPopup(QWidget *popup);
    void askPageAboutPopups();
    // The page says a popup it vouched for may now be of an owner the mask
    // blurs: every popup is covered at once, and the page asked again.
    void coverPopupsAndAsk();
    void uncoverPopups();
    // A drag the engine runs shows a picture of what is dragged, over every
    // blur, and hands its data to wherever it is dropped: while masked, none
    // runs. The one under way is cancelled and its data dropped.
    void cancelEngineDrag();
    void watchEngineWindows(bool on);
    void finishMaskShown();
    // The page's renderer ended: the view is covered and the capture told,
    // until a new renderer has loaded a page.
    void rendererEnded(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void pageShownAgain();
    // The capture's note of the page going from the screen, or coming back.
    static QJsonObject pageNote(bool visible, const QString &how);
    bool eventFilter(QObject *watched, QEvent *event) override;

    CaptureCoordinator *m_coordinator;
    QString m_urlString = QString::fromLatin1(startPage);
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_isLoading = false;
    bool m_isPinningMode = false;
    bool m_isPrivacyMasked = false;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEngineView> m_webView;
    WebCompanionPage *m_page = nullptr;
    QWebChannel *m_channel = nullptr;
    WebCompanionBridge *m_bridge = nullptr;
    // The page script as read, with its key and selector filled in.
    QString m_pageScriptSource;
    std::optional<QWebEngineScript> m_injectUserScript;
    // The same script for documents made while the mask is on.
    std::optional<QWebEngineScript> m_maskedInjectUserScript;
    // In the page's own world: every shadow root made open underneath.
    std::optional<QWebEngineScript> m_shadowRootScript;
    QTimer m_loadTimeout;
    // Waiters for the mask on screen, and the confirmation they wait for.
    std::vector<std::function<void()>> m_maskShownWaiters;
    quint64 m_maskToken = 0;
    // The first token whose confirmation answers the waiters: a question
    // asked later is answered by the same document or a later one.
    quint64 m_shownToken = 0;
    bool m_waitingForPaint = false;
    int m_paintsToWait = 0;
    QTimer m_maskShownTimeout;
    // Set while the view is covered for want of the page's confirmation,
    // and the token of the last question.
    bool m_unconfirmedCover = false;
    quint64 m_unconfirmedToken = 0;
    QTimer m_confirmationRetry;
    // The cover while the page is asked; the first token whose confirmation
    // lifts it; each cover's own number, so that a lift meant for an earlier
    // one does not lift it.
    QPointer<QWidget> m_checkingCover;
    quint64 m_checkingToken = 0;
    quint64 m_coverGeneration = 0;
    quint64 m_checkingConfirmed = 0;
    QTimer m_checkingTimeout;
    // From a top-level load's start until its document said it was made, or
    // the load ended: no confirmation lifts a cover, since it may come from
    // the document the load replaces.
    bool m_loadPending = false;
    // The top document the engine has now, as its page script names itself:
    // learned from the engine's answer to a question, never from a word. A
    // load's start or end makes every answer given before it stale.
    QString m_currentDocument;
    // The current document said it is drawn by a viewer of the engine's.
    bool m_currentIsViewer = false;
    quint64 m_loadEpoch = 0;
    // The documents that said, while their page waited for the answer, that
    // they were made since the load under way began: only one of them can
    // be named while it is under way.
    QSet<QString> m_madeSinceLoad;
    // The load under way, which judges whether a document made meanwhile
    // is its own; and when this controller last asked the engine for one.
    TopLoadUnderWay m_load;
    std::optional<double> m_loadAskedAtMs;
    // The last confirmation from a document not named (yet).
    QString m_unnamedDocument;
    double m_unnamedToken = -1;
    QPointer<QWidget> m_paintedSurface;
    QPointer<QWidget> m_tamperCover;
    // The origins whose documents read back pixels drawn from an image: those
    // pixels may be kept (in the origin's storage) and shown by its next
    // document as an image no blur can read.
    QSet<QString> m_pixelsReadOrigins;
    // While masked, the page's own cursor images are not shown.
    PageCursorGuard *m_cursorGuard = nullptr;
    // The engine's drag while one runs (its QDrag, made a child of the view).
    QPointer<QObject> m_engineDrag;
    // The cover over each engine popup shown while masked.
    std::vector<QPointer<QWidget>> m_popupCovers;
    bool m_watchingEngineWindows = false;
    QObject *m_engineWindowWatch = nullptr;
    // While a popup shows uncovered, the page is asked again: what it
    // vouched for may change (a select made secret with its list open).
    QTimer m_popupRecheck;
    quint64 m_popupQuestion = 0;
    PageEndCover *m_pageEndCover = nullptr;
    // The hovered element's outline while pinning, drawn over the view.
    PinHoverOutline *m_pinOutline = nullptr;
    // Whether the last wait for the mask ended with the page's confirmation
    // (or the mask was off), as a pin's picture is taken.
    bool m_shownAfterPaint = false;
    bool m_shownUnconfirmed = false;
    // Pins' pictures asked for and not yet taken. Each ends, failing closed,
    // when the renderer ends, the view hides, the companion goes or the page
    // does not answer in time: with no picture once the page is gone, else
    // with a grey one. A capture never waits on a page that cannot answer.
    struct PendingPicture;
    std::vector<std::shared_ptr<PendingPicture>> m_pendingPictures;
    void finishPicture(const std::shared_ptr<PendingPicture> &pending, std::optional<QImage> image);
    void endPendingPictures();
    // The view's part `rect`, blanked by `secrets`; none once the page is gone.
    std::optional<QImage> pictureOf(const QRectF &rect, const PinPictureSecrets &secrets) const;
    // Captures that start while the page is gone are told at their start.
    QMetaObject::Connection m_captureStartWhileEnded;
    // Console lines wait here until the top document has told whether it
    // holds a secret field as it stood after the line was logged.
    void holdConsoleLine(const QJsonObject &line);
    void askSecretFields();
    void releaseHeldConsoleLinesRedacted();
    ConsoleSecretRedactor m_consoleSecrets;
    std::vector<std::pair<quint64, QJsonObject>> m_heldConsoleLines;
    quint64 m_consoleLinesSeen = 0;
    bool m_askingSecretFields = false;
};
