#pragma once

#include "Library/Event.h"
#include "Library/Session.h"

#include <QList>
#include <QString>

// The process draft (process.md) of a workflow capture: a deterministic
// summary of its event log and video folder for the AI interview.
namespace ProcessDocBuilder {

// render(readEvents(<folder>/events.jsonl), session).
QString build(const Session &session);
// The whole Markdown text; writes nothing.
QString render(const QList<Event> &events, const Session &session);
// The log's events in file order; unreadable files and lines give fewer.
QList<Event> readEvents(const QString &path);

// Whole seconds: "45s", "1m 1s", "1h 0m 0s".
QString formatDuration(double seconds);
// The timeline lines, with runs of key presses folded into one line each.
QStringList collapse(const QList<Event> &events);
// The walkthrough's stills, video/screenshots/*.jpg|jpeg by file name.
QStringList screenshotFiles(const Session &session);

} // namespace ProcessDocBuilder
