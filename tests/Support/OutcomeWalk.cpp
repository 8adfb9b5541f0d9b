#include "Support/OutcomeWalk.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/WindowCrawler.h"
#include "UI/Access/Announcer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QUuid>

#include <gtest/gtest.h>

namespace tandrel::test {

namespace {

// What a person reads: no invisible break marks, no markup.
QString readable(const QLabel *label)
{
    QString text = label->text();
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    return text.remove(QChar(0x200B)).simplified();
}

QString readable(const QAbstractButton *button)
{
    return QString(button->text()).remove(QLatin1Char('&')).simplified();
}

bool anyAnnouncerWaiting()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (const Announcer *announcer : top->findChildren<Announcer *>()) {
            if (announcer->isPending())
                return true;
        }
    }
    return false;
}

} // namespace

OutcomeWalk::OutcomeWalk(WindowCrawler &crawler, QWidget *host)
    : m_crawler(crawler)
    , m_host(host)
{
    m_crawler.watchCommands([this](const QString &command) { before(command); },
        [this](const QString &command) { after(command); });
}

bool OutcomeWalk::start()
{
    return m_listener.start(
               QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:showing") })
        && (m_listener.catchUp(m_host) || m_listener.catchUp(m_host));
}

// Hidden ones too: a page that comes into view shows nothing new; a line
// whose words change, shown, does.
QHash<QObject *, QString> OutcomeWalk::shownTexts(QList<QPointer<QObject>> &shown)
{
    QHash<QObject *, QString> texts;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QLabel *label : top->findChildren<QLabel *>()) {
            texts.insert(label, readable(label));
            shown.append(label);
        }
        // A button that says what just happened ("Saved") shows an outcome too.
        for (QAbstractButton *button : top->findChildren<QAbstractButton *>()) {
            texts.insert(button, readable(button));
            shown.append(button);
        }
        for (QStatusBar *bar : top->findChildren<QStatusBar *>()) {
            texts.insert(bar, bar->currentMessage().simplified());
            shown.append(bar);
        }
    }
    return texts;
}

void OutcomeWalk::collect()
{
    // A line shown after every announcement made so far: once its own
    // showing is heard, all of theirs is.
    if (!waitUntil([] { return !anyAnnouncerWaiting(); }, 10000))
        ADD_FAILURE() << "an announcer still waits after 10 s: what it says would be heard late";
    if (!m_host)
        return;
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *marker = new QLabel(mark, m_host);
    marker->setGeometry(0, 0, 1, 1);
    marker->show();
    QList<AccessibleEvent> events;
    const bool marked = waitUntil(
        [&] {
            events = m_listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (events[index].name == mark) {
                    events = events.mid(0, index);
                    return true;
                }
            }
            return false;
        },
        20000);
    delete marker;
    if (!marked)
        return;
    m_listener.clear();
    for (const AccessibleEvent &event : events) {
        if (event.detail1 == 1 && event.role == QStringLiteral("notification"))
            m_spoken << event.name.simplified();
    }
}

void OutcomeWalk::before(const QString &command)
{
    Snapshot snapshot;
    snapshot.command = command;
    snapshot.texts = shownTexts(snapshot.shown);
    snapshot.spokenBefore = m_spoken.size();
    m_open.append(snapshot);
}

void OutcomeWalk::after(const QString &command)
{
    if (m_open.isEmpty() || m_open.last().command != command)
        return;
    Snapshot snapshot = m_open.takeLast();
    collect();
    const QStringList spoken = m_spoken.mid(snapshot.spokenBefore);
    for (const QPointer<QObject> &object : std::as_const(snapshot.shown)) {
        if (!object)
            continue;
        QString now;
        if (auto *label = qobject_cast<QLabel *>(object.data()))
            now = label->isVisible() ? readable(label) : QString();
        else if (auto *bar = qobject_cast<QStatusBar *>(object.data()))
            now = bar->isVisible() ? bar->currentMessage().simplified() : QString();
        auto *button = qobject_cast<QAbstractButton *>(object.data());
        if (button)
            now = button->isVisible() ? readable(button) : QString();
        const QString was = snapshot.texts.value(object.data());
        if (now.isEmpty() || now == was)
            continue;
        // The button pressed renames itself (Edit, then Preview): where it
        // keeps the keys, the reader says its new name. One that gives the
        // keys away (Save, then a disabled Saved) must say it aloud.
        if (button && button->isEnabled() && command.endsWith(QStringLiteral(" › ") + was))
            continue;
        const bool said = std::any_of(
            spoken.cbegin(), spoken.cend(), [&](const QString &words) { return words.contains(now); });
        const QString entry = command + QStringLiteral(": \"") + now + QStringLiteral("\"");
        if (said) {
            if (!m_heard.contains(entry))
                m_heard << entry;
        } else if (!m_silent.contains(entry)) {
            m_silent << entry;
        }
    }
}

} // namespace tandrel::test
