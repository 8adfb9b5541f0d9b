#pragma once

#include "Support/AccessibleEventListener.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace tandrel::test {

class WindowCrawler;

// Rides along a window crawl and hears what each command it tries says:
// every label, status bar or button whose text a command changes (a result,
// an error, a Save that now says Saved) must have been spoken, as a notification a screen reader reads,
// by the time the command's burst is over. A screen that shows an outcome
// and says nothing is named in silent(), with the words it showed.
class OutcomeWalk
{
public:
    // `host`: a window of this application that stays up for the walk.
    OutcomeWalk(WindowCrawler &crawler, QWidget *host);
    OutcomeWalk(const OutcomeWalk &) = delete;
    OutcomeWalk &operator=(const OutcomeWalk &) = delete;

    // Listens on the accessibility bus; false when it cannot.
    bool start();

    // "command: "the text shown"", each once.
    const QStringList &silent() const { return m_silent; }
    // Changes that were spoken: a walk that pressed nothing hears none.
    const QStringList &heard() const { return m_heard; }

private:
    struct Snapshot
    {
        QString command;
        QHash<QObject *, QString> texts;
        QList<QPointer<QObject>> shown;
        qsizetype spokenBefore = 0;
    };

    void before(const QString &command);
    void after(const QString &command);
    // Every announcement the bus carried up to now.
    void collect();
    static QHash<QObject *, QString> shownTexts(QList<QPointer<QObject>> &shown);

    WindowCrawler &m_crawler;
    QPointer<QWidget> m_host;
    AccessibleEventListener m_listener;
    QStringList m_spoken;
    QList<Snapshot> m_open;
    QStringList m_silent;
    QStringList m_heard;
};

} // namespace tandrel::test
