#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class BrowserCompanionService;

namespace tandrel::test {

// Sets the service up as during a capture: browser evidence for `sessionId`
// is admitted and kept in `folder`, and the recording runs.
void recordInto(BrowserCompanionService &service, const QString &sessionId, const QString &folder);

// A "pin" and a "browser_click" frame for session S1 about one element
// (`selector`, `tagName`, `outerHTML`), as the extension sends them from a
// login page; `index` counts the frames on.
QList<QByteArray> pinAndClickFrames(
    int &index, const QString &selector, const QString &tagName, const QByteArray &outerHTML);

// Sends each frame in turn over one connection to the socket, serving this
// thread's event loop meanwhile; each answer's "message" ("no answer" when none came).
QStringList answersToEach(const QString &socketPath, const QList<QByteArray> &frames);

} // namespace tandrel::test
