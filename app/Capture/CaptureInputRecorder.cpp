#include "Capture/CaptureInputRecorder.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/ClickScreenshotRecorder.h"
#include "Capture/KeysHiddenNotice.h"
#include "Platform/Redactor.h"

#include <QDateTime>

namespace {

double nowSeconds()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

QString truncatedCoordinate(double value)
{
    return QString::number(static_cast<qint64>(value));
}

} // namespace

CaptureInputRecorder::CaptureInputRecorder(CaptureCoordinator &coordinator)
    : m_coordinator(coordinator)
    , m_panelPresses([this](const CapturedInput &input, bool held) { record(input, held); })
{
}

void CaptureInputRecorder::handleInput(const CapturedInput &input)
{
    m_panelPresses.take(input);
}

void CaptureInputRecorder::record(const CapturedInput &input, bool held)
{
    CaptureCoordinator &c = m_coordinator;
    const double readAt = held && input.readAtMs > 0 ? input.readAtMs / 1000.0 : nowSeconds();
    // Presses on Tandrel's own windows (the recording bar, the countdown, the
    // main window) are not steps of the recorded work; the hot key still is.
    if (input.onOwnWindow) {
        if (input.kind == CapturedInput::Kind::hotkey)
            c.toggleVoiceNote();
        return;
    }
    // The context is the focus the source read with the press; without one,
    // the focus now, read before any later input is handled.
    const std::optional<FocusSnapshot> atHandling
        = input.focusAtEvent && input.kind != CapturedInput::Kind::key
        ? std::nullopt
        : std::optional(c.m_sources.focus->snapshot());
    const FocusSnapshot focus = input.focusAtEvent ? *input.focusAtEvent : *atHandling;
    c.m_lastApp = focus.app;
    if (focus.window)
        c.m_lastWindow = focus.window;
    if (focus.url)
        c.m_lastURL = focus.url;

    std::optional<Event::AXSnapshot> ax;
    if (focus.ax)
        ax = Event::AXSnapshot { focus.ax->role, focus.ax->label, focus.ax->isSecure };
    const QString appText = focus.app.value_or(QStringLiteral("?"));

    switch (input.kind) {
    case CapturedInput::Kind::click: {
        const double ts = readAt;
        Event event;
        event.ts = ts;
        event.kind = Event::Kind::click;
        event.app = focus.app;
        event.window = focus.window;
        event.url = focus.url;
        event.x = input.x;
        event.y = input.y;
        event.button = input.button;
        event.ax = ax;
        c.appendEvent(event);
        const QString where = focus.ax && focus.ax->label
            ? *focus.ax->label
            : QStringLiteral("(%1, %2)").arg(truncatedCoordinate(input.x), truncatedCoordinate(input.y));
        c.setLastEventDescription(QStringLiteral("click ") + where + QStringLiteral(" in ") + appText);
        if ((c.m_currentSessionKind == SessionKind::feedback || c.m_currentSessionKind == SessionKind::sop)
            && c.m_currentSession)
            c.m_clickScreenshots->capture(
                *c.m_currentSession, ts, QPointF(input.x, input.y), focus.app, focus.window, focus.url);
        return;
    }
    case CapturedInput::Kind::key: {
        // Hidden when the focus at the press or at handling says so: a key is
        // never logged by name because the focus moved on in between.
        const QString name = Redactor::loggedKeyName(input, *atHandling);
        // Read once into a plain optional: GCC 12's -Wmaybe-uninitialized misreads the
        // conditional form here (GCC bug 80635).
        std::optional<KeyRedactionReason> reason;
        if (name == Redactor::marker)
            reason = Redactor::redactionReason(input, *atHandling);
        Event event;
        event.ts = readAt;
        event.kind = Event::Kind::key;
        event.app = focus.app;
        event.window = focus.window;
        event.url = focus.url;
        event.key = name;
        event.ax = ax;
        if (reason)
            KeyRedactionReasons::record(event, *reason);
        c.appendEvent(event);
        // The bar says why keys are not recorded for as long as they are not;
        // the status line tells it once per application and reason.
        const auto notice = reason ? KeysHiddenNotice::text(*reason, focus) : std::nullopt;
        c.setCaptureNotice(notice.value_or(QString()));
        if (notice && !m_keysHiddenAnnounced.contains(*notice)) {
            m_keysHiddenAnnounced.insert(*notice);
            c.setLastEventDescription(*notice);
            return;
        }
        c.setLastEventDescription(QStringLiteral("key ") + name + QStringLiteral(" in ") + appText);
        return;
    }
    case CapturedInput::Kind::hotkey:
        c.toggleVoiceNote();
        return;
    }
}

void CaptureInputRecorder::handleAppSwitch(const std::optional<QString> &app)
{
    CaptureCoordinator &c = m_coordinator;
    if (!c.m_isRecording)
        return;
    if (app == c.m_lastApp)
        return;
    c.m_lastApp = app;
    c.setCaptureNotice(QString());
    Event event;
    event.ts = nowSeconds();
    event.kind = Event::Kind::appSwitch;
    event.app = app;
    c.appendEvent(event);
    c.setLastEventDescription(QStringLiteral("switched to ") + app.value_or(QStringLiteral("?")));
}
