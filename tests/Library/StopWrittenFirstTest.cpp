#include "Library/Event.h"
#include "Library/EventWriter.h"

#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

Event at(Event::Kind kind, double ts)
{
    Event event;
    event.kind = kind;
    event.ts = ts;
    return event;
}

QList<Event::Kind> kindsIn(const QString &path)
{
    QList<Event::Kind> kinds;
    for (const Event &event : readEvents(path))
        kinds.append(event.kind);
    return kinds;
}

using Kind = Event::Kind;

} // namespace

// The stop line is in the file the moment it is asked for, before the writer
// closes; whatever finishing appends later lands before it, so the stop stays
// the one last line.
TEST(SignalDuringFinishingEventLog, TheStopIsOnDiskAtOnceAndStaysLast)
{
    struct Case
    {
        const char *name;
        int appendedAfterStop;
    };
    for (const Case &c : { Case { "nothing after", 0 }, Case { "one after", 1 }, Case { "many after", 300 } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QList<Kind> expected;
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
            writer.append(at(Kind::click, 2));
            writer.writeStopNow(at(Kind::stop, 3));
            EXPECT_EQ(kindsIn(path), (QList<Kind> { Kind::start, Kind::click, Kind::stop }));
            expected = { Kind::start, Kind::click };
            for (int n = 0; n < c.appendedAfterStop; ++n) {
                writer.append(at(Kind::annotation, 2.5));
                expected.append(Kind::annotation);
            }
            // A second stop (the finishing's own) adds nothing.
            writer.writeStopNow(at(Kind::stop, 4));
            writer.close();
        }
        expected.append(Kind::stop);
        EXPECT_EQ(kindsIn(path), expected);
        const QList<Event> events = readEvents(path);
        EXPECT_EQ(events.last().ts, 3);
    }
}

// Finishing may learn more of the same stop (a sound track cut at a moment
// known only then): that stop, written again, is the one line the log ends
// with, whatever was appended between.
TEST(SignalDuringFinishingEventLog, TheSameStopKnownBetterReplacesTheEarlyOne)
{
    for (const int appendedAfterStop : { 0, 1, 300 }) {
        SCOPED_TRACE(appendedAfterStop);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
            writer.writeStopNow(at(Kind::stop, 3.125));
            for (int n = 0; n < appendedAfterStop; ++n)
                writer.append(at(Kind::annotation, 2.5));
            Event known = at(Kind::stop, 3.125);
            known.meta = QMap<QString, QString> { { QStringLiteral("soundCut"),
                QStringLiteral("video/walkthrough.mov from 2026-05-04T14:05:09.120Z") } };
            writer.writeStopNow(known);
            writer.close();
        }
        const QList<Event> events = readEvents(path);
        ASSERT_EQ(events.size(), 2 + appendedAfterStop);
        EXPECT_EQ(kindsIn(path).count(Kind::stop), 1);
        EXPECT_EQ(events.last().kind, Kind::stop);
        EXPECT_EQ(events.last().ts, 3.125);
        ASSERT_TRUE(events.last().meta.has_value());
        EXPECT_EQ(events.last().meta->value(QStringLiteral("soundCut")),
            QStringLiteral("video/walkthrough.mov from 2026-05-04T14:05:09.120Z"));
    }
}

// A writer dropped without close(), as at an end that cuts finishing off,
// still leaves the stop last.
TEST(SignalDuringFinishingEventLog, AWriterLetGoKeepsTheStopLast)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    {
        EventWriter writer(path);
        writer.append(at(Kind::start, 1));
        writer.writeStopNow(at(Kind::stop, 3));
        writer.append(at(Kind::voiceNote, 3));
    }
    EXPECT_EQ(kindsIn(path), (QList<Kind> { Kind::start, Kind::voiceNote, Kind::stop }));
}

// No room for the stop when it is asked for: it is written at close, once
// finishing freed some, and never twice.
TEST(SignalDuringFinishingEventLog, AStopWithoutRoomIsWrittenAtClose)
{
    tandrel::test::ScratchVolume volume(1024 * 1024);
    if (!volume.isMounted())
        TANDREL_CONDITION_NOT_MADE("mounting a tmpfs was refused; no small disk to fill");
    const QString path = volume.path() + QStringLiteral("/events.jsonl");
    {
        // Filled to a whole page: the disk's last free byte is gone once the
        // filler ends, with no room left in the file's own last page either.
        Event start = at(Kind::start, 1);
        QByteArray line;
        start.note = QString();
        start.appendLine(line);
        start.note = QString(4096 - line.size() - 1, QLatin1Char('n'));
        line.clear();
        start.appendLine(line);
        line += '\n';
        ASSERT_EQ(line.size(), 4096) << line.constData();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line);
    }
    const QString filler = volume.path() + QStringLiteral("/filler");
    {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (fill.write(block) == block.size() && fill.flush()) { }
    }
    EventWriter writer(path);
    writer.writeStopNow(at(Kind::stop, 2));
    EXPECT_EQ(kindsIn(path), (QList<Kind> { Kind::start }));
    ASSERT_TRUE(QFile::remove(filler));
    writer.close();
    EXPECT_EQ(kindsIn(path), (QList<Kind> { Kind::start, Kind::stop }));
}
