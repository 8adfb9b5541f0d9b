#include "UI/Access/Announcer.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Access/ModalOnTop.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

const char *const noticeProperty = "tandrelAnnouncerNotice";
const char *const retiredProperty = "tandrelAnnouncerNoticeRetired";
// A notice stays, named, until the next one of its line takes its place: a
// screen reader that lags behind a burst (Orca under load, seconds late)
// reads its name only when it comes to it, and a notice gone by then is heard
// as an empty "notification". One taken over is hidden, never shown again,
// and goes long after any reader could still be reading it.
constexpr int retiredNoticeLifeMilliseconds = 120000;

void retire(QWidget *notice)
{
    notice->setProperty(retiredProperty, true);
    notice->hide();
    QTimer::singleShot(retiredNoticeLifeMilliseconds, notice, &QObject::deleteLater);
}

QElapsedTimer &lastOutcomeShown()
{
    static QElapsedTimer timer;
    return timer;
}

// Notices that arrive together go out as one: a reader speaks the newest
// notification and cuts the one before it short.
QString joined(const QStringList &messages)
{
    QString text;
    for (const QString &message : messages) {
        const QString trimmed = message.trimmed();
        if (trimmed.isEmpty() || text.endsWith(trimmed))
            continue;
        if (!text.isEmpty()) {
            const QChar last = text.back();
            if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
                text += QLatin1Char('.');
            text += QLatin1Char(' ');
        }
        text += trimmed;
    }
    return text;
}

// The control with the keys renamed under them (Deselect All becoming Select
// Finished as it is pressed): a reader starts to speak the new name, and a
// notice that follows cuts it short, so that notice says the name first.
struct FocusRename
{
    QPointer<QObject> control;
    QElapsedTimer when;
    // The focused control's name when it took the keys, and a rename told
    // for it that may still wait.
    QPointer<QObject> focused;
    QString focusedName;
    QPointer<Announcer> toldBy;
    QString told;
};

QString accessibleName(QObject *object)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

FocusRename &lastFocusRename()
{
    static FocusRename rename;
    return rename;
}

QAccessible::UpdateHandler handlerBeforeRenameWatch = nullptr;

void watchRenames(QAccessibleEvent *event)
{
    FocusRename &rename = lastFocusRename();
    if (event->type() == QAccessible::NameChanged && event->object()
        && event->object() == QApplication::focusWidget() && event->object() == rename.focused
        && rename.control == event->object() && (!rename.toldBy || rename.toldBy->waits(rename.told))
        && accessibleName(event->object()) == rename.focusedName) {
        // Back to the name it had when it took the keys before the rename
        // was heard (Publish, Publishing..., Publish on a quick failure):
        // nothing was renamed, and the rename still waiting is stale.
        if (rename.toldBy)
            rename.toldBy->withdraw(rename.told);
        rename.control.clear();
        rename.toldBy.clear();
    } else if (event->type() == QAccessible::NameChanged && event->object()
        && event->object() == QApplication::focusWidget()) {
        rename.control = event->object();
        rename.toldBy.clear();
        rename.when.start();
        // Readers do not speak a name change itself (Orca 43 cannot read the
        // new name from Qt's event): the window's status line says it, joined
        // with any notice the same press brings.
        QTimer::singleShot(0, event->object(), [control = QPointer<QObject>(event->object())] {
            auto *widget = qobject_cast<QWidget *>(control.data());
            if (!widget || widget != QApplication::focusWidget() || lastFocusRename().control != control)
                return;
            Announcer *speaker = nullptr;
            for (Announcer *announcer : widget->window()->findChildren<Announcer *>()) {
                const auto *line = qobject_cast<QWidget *>(announcer->parent());
                if (!speaker || (line && line->isVisible()))
                    speaker = announcer;
            }
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
            const QString name = accessible ? accessible->text(QAccessible::Name) : QString();
            if (speaker && !name.isEmpty() && !speaker->isPending()) {
                // Told only while it is still the name of the control with
                // the keys: renamed again or left, the reader speaks what is
                // current, and the old name joined to a notice would mislead.
                speaker->announce(name, [control, name] {
                    return control && control == QApplication::focusWidget() && accessibleName(control) == name;
                });
                lastFocusRename().toldBy = speaker;
                lastFocusRename().told = name;
            }
        });
    } else if (event->type() == QAccessible::Focus
        || (event->type() == QAccessible::NameChanged && event->object() == rename.control)) {
        // A reader told of the focus speaks the control's name as it is then;
        // a control renamed away from the keys was not renamed under them.
        rename.control.clear();
        if (event->type() == QAccessible::Focus) {
            rename.focused = event->object();
            rename.focusedName = event->object() ? accessibleName(event->object()) : QString();
        }
    }
    // Handed on as Qt would have: through whoever handled it before.
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(handlerBeforeRenameWatch);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

void startWatchingRenames()
{
    static bool started = false;
    if (std::exchange(started, true))
        return;
    handlerBeforeRenameWatch = QAccessible::installUpdateHandler(&watchRenames);
}

QString focusedNameIfRenamedWithin(qint64 milliseconds)
{
    FocusRename &rename = lastFocusRename();
    QWidget *focus = QApplication::focusWidget();
    if (!rename.control || rename.control != focus || !rename.when.isValid()
        || rename.when.elapsed() > milliseconds)
        return QString();
    rename.control.clear();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

struct Waiter
{
    QPointer<QObject> context;
    std::function<void()> then;
};

QList<Announcer *> &waitingAnnouncers()
{
    static QList<Announcer *> announcers;
    return announcers;
}

QList<Waiter> &waiters()
{
    static QList<Waiter> list;
    return list;
}

// A notice is heard when it appears, once. Hidden with what holds it (a
// status line cleared and filled again, a screen left and come back to, a
// window minimised), it stays hidden when that shows again: shown anew, a
// reader would speak the old outcome again as a new one.
// A reader speaks a notice inside a dialog after the dialog's title and
// every label in it that labels nothing (Orca gives a dialog's notices that
// context): a sheet's whole text again, and its result twice, as the status
// line showing it and as the notice. The notice goes to the window the
// dialog stands over, where it is spoken alone, as in any other window.
bool isDialog(QWidget *window)
{
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(window);
    return read && read->role() == QAccessible::Dialog;
}

QWidget *outsideDialogs(QWidget *host)
{
    QWidget *window = host->window();
    while (isDialog(window) && window->parentWidget() && window->parentWidget()->window()->isVisible())
        window = window->parentWidget()->window();
    return window == host->window() ? host : window;
}

class Notice : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        if (!isHidden())
            hide();
    }
};

} // namespace

// Watches the whole application for the changes a screen reader hears about
// (widgets shown, hidden, enabled, focused) while an outcome waits, and holds
// the outcome back until they stop.
class AnnouncerBurstWatch : public QObject
{
public:
    static AnnouncerBurstWatch &shared()
    {
        static AnnouncerBurstWatch *watch = new AnnouncerBurstWatch(qApp);
        return *watch;
    }

    void follow(bool on)
    {
        if (on == m_installed)
            return;
        m_installed = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::EnabledChange:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            if (watched->isWidgetType() && !watched->property(noticeProperty).toBool()) {
                for (Announcer *announcer : std::as_const(waitingAnnouncers()))
                    announcer->changeSeen();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;
    bool m_installed = false;
};

Announcer::Announcer(QWidget *parent, Timing timing)
    : QObject(parent)
    , m_parent(parent)
    , m_timing(timing)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMilliseconds);
    connect(&m_quiet, &QTimer::timeout, this, &Announcer::flush);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(longestWaitMilliseconds);
    connect(&m_deadline, &QTimer::timeout, this, &Announcer::flush);
    startWatchingRenames();
}

Announcer::~Announcer()
{
    waitingAnnouncers().removeAll(this);
    if (waitingAnnouncers().isEmpty())
        AnnouncerBurstWatch::shared().follow(false);
    // A window that goes with its last words (the countdown, whose "1" comes
    // just before it closes): a screen reader that lags still reads them, so
    // they outlive it, out of sight, for the rest of their time.
    for (const QPointer<QWidget> &notice : std::as_const(m_notices)) {
        if (!notice)
            continue;
        notice->setParent(nullptr);
        retire(notice);
    }
    runWaitersIfIdle();
}

void Announcer::announce(const QString &message, std::function<bool()> stillSo)
{
    m_last = message;
    if (m_timing == Timing::now) {
        if (!stillSo || stillSo())
            present(message);
        return;
    }
    if (m_pending.isEmpty())
        m_waiting.start();
    m_pending.append({ message, std::move(stillSo) });
    if (!waitingAnnouncers().contains(this))
        waitingAnnouncers().append(this);
    AnnouncerBurstWatch::shared().follow(true);
    m_quiet.start();
    if (!m_deadline.isActive())
        m_deadline.start();
}

bool Announcer::waits(const QString &message) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
        [&](const Waiting &waiting) { return waiting.message == message; });
}

// What waits, less the passing states that are over by now.
QStringList Announcer::takeCurrent()
{
    QStringList messages;
    for (const Waiting &waiting : std::exchange(m_pending, {})) {
        if (!waiting.stillSo || waiting.stillSo())
            messages << waiting.message;
    }
    return messages;
}

void Announcer::withdraw(const QString &message)
{
    qsizetype at = m_pending.size() - 1;
    while (at >= 0 && m_pending.at(at).message != message)
        --at;
    if (at < 0)
        return;
    m_pending.removeAt(at);
    if (!m_pending.isEmpty())
        return;
    m_quiet.stop();
    m_deadline.stop();
    waitingAnnouncers().removeAll(this);
    if (waitingAnnouncers().isEmpty())
        AnnouncerBurstWatch::shared().follow(false);
    runWaitersIfIdle();
}

void Announcer::changeSeen()
{
    if (!m_pending.isEmpty())
        m_quiet.start();
}

void Announcer::flush()
{
    // The focus lands after the notice would go out: the reader speaks the
    // control it lands on and cuts the notice short, or drops it unheard.
    if (!m_pending.isEmpty() && ModalOnTop::returningFocus()
        && m_waiting.elapsed() < longestSettleMilliseconds) {
        m_deadline.stop();
        m_quiet.start();
        return;
    }
    m_quiet.stop();
    m_deadline.stop();
    // Notices of one window that wait together go out as one, in the order
    // they were asked for: a reader speaking the first drops a second that
    // follows it closely (a selection's summary, then what was deleted).
    QStringList messages;
    const QWidget *window = m_parent->window();
    const QList<Announcer *> waiting = waitingAnnouncers();
    for (Announcer *each : waiting) {
        if (each != this && (each->m_pending.isEmpty() || each->m_parent->window() != window))
            continue;
        each->m_quiet.stop();
        each->m_deadline.stop();
        messages << each->takeCurrent();
        waitingAnnouncers().removeAll(each);
    }
    if (!waiting.contains(this))
        messages << takeCurrent();
    if (waitingAnnouncers().isEmpty())
        AnnouncerBurstWatch::shared().follow(false);
    // Renamed in the turn that asked for the notice, or while it waited.
    const QString renamed = focusedNameIfRenamedWithin(m_waiting.elapsed() + quietMilliseconds);
    if (!renamed.isEmpty() && !messages.isEmpty() && !messages.join(QLatin1Char(' ')).contains(renamed))
        messages.prepend(renamed);
    const QString message = joined(messages);
    if (!message.isEmpty()) {
        present(message);
        lastOutcomeShown().start();
    }
    runWaitersIfIdle();
}

void Announcer::present(const QString &message)
{
    // A screen that went away meanwhile (a sheet closed on its result): the
    // window the person is in carries the notice instead.
    QWidget *host = m_parent;
    if (!host->isVisible() && QApplication::activeWindow())
        host = QApplication::activeWindow();
    for (const QPointer<QWidget> &old : std::as_const(m_notices)) {
        if (old && !old->property(retiredProperty).toBool())
            retire(old);
    }
    m_notices.removeIf([](const QPointer<QWidget> &notice) { return notice.isNull(); });

    host = outsideDialogs(host);
    auto *notice = new Notice(host);
    notice->setProperty(noticeProperty, true);
    AccessibleKind::setRole(notice, QAccessible::Notification);
    notice->setAccessibleName(message);
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setFixedSize(0, 0);
    notice->show();
    m_notices.append(notice);
    emit announced(message);
}

void Announcer::afterPending(QObject *context, std::function<void()> then)
{
    waiters().append({ context, std::move(then) });
    QTimer::singleShot(0, context, [] { runWaitersIfIdle(); });
}

void Announcer::runWaitersIfIdle()
{
    if (!waitingAnnouncers().isEmpty() || waiters().isEmpty())
        return;
    if (lastOutcomeShown().isValid() && lastOutcomeShown().elapsed() < noticeSpokenMilliseconds) {
        QTimer::singleShot(
            noticeSpokenMilliseconds - lastOutcomeShown().elapsed(), qApp, [] { runWaitersIfIdle(); });
        return;
    }
    const QList<Waiter> ready = std::exchange(waiters(), {});
    for (const Waiter &waiter : ready) {
        if (waiter.context)
            waiter.then();
    }
}
