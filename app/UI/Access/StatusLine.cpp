#include "UI/Access/StatusLine.h"

#include "UI/Access/Announcer.h"
#include "UI/Access/StatusChorus.h"
#include "UI/Library/LibraryStyle.h"

#include <QPointer>

#include <functional>

StatusLine::StatusLine(QWidget *parent, bool breakAnywhere)
    : WrappedMessageLabel(parent)
    , m_announcer(new Announcer(this))
    , m_breakAnywhere(breakAnywhere)
{
    setObjectName(QStringLiteral("statusLine"));
    // Set, so that the tool tip holding the whole text is not also the
    // description: each new text would then send a reader a description
    // change, one per line and step of a long piece of work.
    setAccessibleDescription(QStringLiteral("Status"));
    LibraryStyle::caption(this);
    setVisible(false);
}

void StatusLine::report(const QString &message, Kind kind, bool fresh, const QString &spokenAfter)
{
    if (message.isEmpty()) {
        clear();
        return;
    }
    const bool changed = message != m_message || kind != m_kind || isHidden() || spokenAfter != m_spokenAfter;
    m_kind = kind;
    m_spokenAfter = spokenAfter;
    showText(message);
    LibraryStyle::setTone(
        this, kind == Kind::error ? LibraryStyle::Tone::red : LibraryStyle::Tone::secondary);
    setVisible(true);
    // Only what the person can see is spoken: a screen filled while it is
    // hidden says it when it is shown, not into another window.
    if (!changed && !fresh)
        return;
    if (m_chorus)
        m_chorus->speak(message, fresh);
    else if (parentWidget() && parentWidget()->isVisible()) {
        std::function<bool()> stillSo;
        if (kind == Kind::progress) {
            stillSo = [line = QPointer<StatusLine>(this), message] {
                return line && line->isVisible() && line->m_kind == Kind::progress && line->m_message == message;
            };
        }
        m_announcer->announce(message, std::move(stillSo));
        if (!spokenAfter.isEmpty())
            m_announcer->announce(spokenAfter);
    }
}

void StatusLine::restate(const QString &message, Kind kind)
{
    if (message.isEmpty()) {
        clear();
        return;
    }
    m_kind = kind;
    m_spokenAfter.clear();
    showText(message);
    LibraryStyle::setTone(
        this, kind == Kind::error ? LibraryStyle::Tone::red : LibraryStyle::Tone::secondary);
    setVisible(true);
}

void StatusLine::joinChorus(StatusChorus *chorus)
{
    m_chorus = chorus;
    chorus->join(this);
}

void StatusLine::clear()
{
    showText(QString());
    m_spokenAfter.clear();
    m_kind = Kind::result;
    setVisible(false);
}

void StatusLine::showText(const QString &text)
{
    // The same words again: setting them anew would send a reader a name and a
    // description change for each screen refresh, a flood it drops outcomes in.
    if (text == m_message)
        return;
    m_message = text;
    if (m_breakAnywhere) {
        setFullText(text);
        return;
    }
    setText(text);
    setToolTip(QString());
    updateGeometry();
}
