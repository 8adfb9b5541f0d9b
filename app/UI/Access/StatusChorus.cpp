#include "UI/Access/StatusChorus.h"

#include "UI/Access/Announcer.h"
#include "UI/Access/ModalOnTop.h"
#include "UI/Access/StatusLine.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>

StatusChorus::StatusChorus(QObject *parent)
    : QObject(parent)
{
}

void StatusChorus::join(StatusLine *line)
{
    m_members.append(line);
}

void StatusChorus::speak(const QString &message, bool outcome)
{
    m_message = message;
    m_outcome = outcome;
    if (std::exchange(m_queued, true))
        return;
    // On the next turn: every member has shown the message by then, and the
    // screens holding them have shown or hidden themselves for it.
    QTimer::singleShot(0, this, &StatusChorus::speakOnce);
}

bool StatusChorus::inActiveWindow() const
{
    return std::any_of(m_members.cbegin(), m_members.cend(),
        [](const QPointer<StatusLine> &line) { return line && line->isVisible() && line->isActiveWindow(); });
}

void StatusChorus::speakOnce()
{
    m_queued = false;
    m_members.removeAll(nullptr);
    StatusLine *voice = nullptr;
    for (const QPointer<StatusLine> &line : std::as_const(m_members)) {
        if (!line->isVisible() || line->message() != m_message)
            continue;
        if (line->isActiveWindow()) {
            voice = line;
            break;
        }
        if (!voice)
            voice = line;
    }
    if (!voice) {
        QWidget *window = ModalOnTop::windowInUse();
        if (!m_outcome || !window)
            return;
        auto *elsewhere
            = window->findChild<Announcer *>(QStringLiteral("outcomeOutOfView"), Qt::FindDirectChildrenOnly);
        if (!elsewhere) {
            elsewhere = new Announcer(window);
            elsewhere->setObjectName(QStringLiteral("outcomeOutOfView"));
        }
        elsewhere->announce(m_message);
        return;
    }
    // A status overtakes the one before it (a step, then the next step): while
    // the voice still waits to say one, the newest waits here instead of
    // joining it, so the reader hears the latest, never a list of steps.
    const bool saying = std::any_of(m_members.cbegin(), m_members.cend(),
        [](const QPointer<StatusLine> &line) { return line->announcer()->isPending(); });
    if (saying) {
        m_queued = true;
        QTimer::singleShot(Announcer::quietMilliseconds / 3, this, &StatusChorus::speakOnce);
        return;
    }
    voice->announcer()->announce(m_message);
}
