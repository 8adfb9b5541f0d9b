#pragma once

#include "Library/Event.h"

#include <QList>
#include <QString>

namespace tandrel::test {

// One line an event, for failure messages.
inline QString describeEvents(const QList<Event> &events)
{
    QString text;
    for (const Event &event : events)
        text += QStringLiteral("%1 app=%2 window=%3 key=%4 note=%5\n")
                    .arg(Event::rawValue(event.kind), event.app.value_or("-"), event.window.value_or("-"),
                        event.key.value_or("-"), event.note.value_or("-"));
    return text;
}

} // namespace tandrel::test
