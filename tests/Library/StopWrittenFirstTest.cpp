#include "Library/Event.h"
#include "Library/EventWriter.h"

#include "Support/OwnCondition.h"
#include "Support/ScratchVolume.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QByteArrayView>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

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

// Every line of the file, each checked to be one whole JSON object.
QList<QByteArray> wholeLinesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith('\n'));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (const QByteArray &line : lines)
        EXPECT_TRUE(QJsonDocument::fromJson(line).isObject()) << line.constData();
    return lines;
}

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
            // In the file before close, which an end may never reach.
            const QList<QByteArray> lines = wholeLinesIn(path);
            ASSERT_EQ(lines.size(), 2 + appendedAfterStop);
            EXPECT_TRUE(lines.last().contains("soundCut")) << lines.last().constData();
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

// Another process left a line without its newline: whatever this writer puts
// after it (events, the stop, the stop moved last) starts on a line of its own,
// and only that foreign line is lost to a reader.
TEST(SignalDuringFinishingEventLog, AForeignPartLineSwallowsNoneOfOurs)
{
    struct Case
    {
        const char *name;
        bool beforeStop;
        int appendedAfter;
        bool clickAfterStop = false; // the stop follows the foreign line at once
    };
    const QByteArray partLine = "{\"kind\":\"annot";
    for (const Case &c : { Case { "before the stop", true, 0 }, Case { "before the stop, events after", true, 3 },
             Case { "after the stop", false, 0 }, Case { "after the stop, events after", false, 3 },
             Case { "right before the stop, events after", true, 3, true } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        const auto appendForeign = [&] {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(partLine);
        };
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
        }
        {
            EventWriter writer(path);
            if (c.beforeStop)
                appendForeign();
            if (!c.clickAfterStop)
                writer.append(at(Kind::click, 2));
            writer.writeStopNow(at(Kind::stop, 3));
            if (c.clickAfterStop)
                writer.append(at(Kind::click, 2));
            if (!c.beforeStop)
                appendForeign();
            for (int n = 0; n < c.appendedAfter; ++n)
                writer.append(at(Kind::annotation, 2.5));
            writer.close();
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        int unreadable = 0;
        int stops = 0;
        int clicks = 0;
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            unreadable += event.isEmpty();
            stops += event.value(QStringLiteral("kind")).toString() == QStringLiteral("stop");
            clicks += event.value(QStringLiteral("kind")).toString() == QStringLiteral("click");
        }
        EXPECT_EQ(unreadable, 1);
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(clicks, 1);
        const QList<Event> events = readEvents(path);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().kind, Kind::stop);
        EXPECT_EQ(kindsIn(path).count(Kind::annotation), c.appendedAfter);
    }
}

// The stop moved last while lines follow it, over and over (finishing learning
// more of it each time), with whole logs of seeded sizes and text in several
// scripts: every look at the file meanwhile, which is what an end at that
// moment would leave on disk, holds every line once, each whole, and one stop.
TEST(SignalDuringFinishingEventLog, AnEndDuringTheStopsMoveLosesNoLine)
{
    for (const unsigned seed : { 1u, 2u, 3u }) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto count = [&](int most) { return int(random() % unsigned(most + 1)); };
        const int before = 1 + count(1500);
        const int after = 1 + count(1500);
        const auto noteOf = [&](const char *where, int n) {
            // Several bytes a character: a move torn inside one breaks far more than a line.
            return QStringLiteral("%1 %2 ").arg(QLatin1String(where)).arg(n)
                + QString(count(200), QChar(0x2713)) + QStringLiteral("é") + QString(count(40), QLatin1Char('a'));
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QSet<QString> expected;
        std::atomic<bool> done { false };
        std::atomic<int> moves { 0 };
        {
            EventWriter writer(path);
            for (int n = 0; n < before; ++n) {
                Event event = at(Kind::annotation, 1);
                event.note = noteOf("before", n);
                expected.insert(*event.note);
                writer.append(event);
            }
            writer.writeStopNow(at(Kind::stop, 3));
            for (int n = 0; n < after; ++n) {
                Event event = at(Kind::annotation, 2);
                event.note = noteOf("after", n);
                expected.insert(*event.note);
                writer.append(event);
            }
            const auto knownBetter = [](int n) {
                Event known = at(Kind::stop, 3);
                known.meta = QMap<QString, QString> { { QStringLiteral("soundCut"),
                    QStringLiteral("video/walkthrough.mov from ") + QString(n % 37, QLatin1Char('9')) } };
                return known;
            };
            // Every line is in the file once this returns.
            writer.writeStopNow(knownBetter(0));
            std::thread mover([&] {
                for (int n = 1; !done.load(); ++n) {
                    writer.writeStopNow(knownBetter(n));
                    moves.fetch_add(1);
                }
            });
            // Whichever way the looks end, the mover ends before the writer goes.
            struct EndMover
            {
                std::atomic<bool> &done;
                std::thread &mover;
                ~EndMover()
                {
                    done = true;
                    mover.join();
                }
            } endMover { done, mover };
            int looks = 0;
            for (; looks < 400 && (looks < 10 || moves.load() < 5); ++looks) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                const QByteArray bytes = file.readAll();
                ASSERT_TRUE(bytes.endsWith('\n'));
                ASSERT_TRUE(QByteArrayView(bytes).isValidUtf8()) << "look " << looks;
                QSet<QString> seen;
                int stops = 0;
                int lines = 0;
                for (const QByteArray &line : bytes.split('\n')) {
                    if (line.isEmpty())
                        continue;
                    ++lines;
                    const QJsonObject event = QJsonDocument::fromJson(line).object();
                    ASSERT_FALSE(event.isEmpty()) << "look " << looks << ": " << line.left(80).constData();
                    if (event.value(QStringLiteral("kind")).toString() == QStringLiteral("stop"))
                        ++stops;
                    else
                        seen.insert(event.value(QStringLiteral("note")).toString());
                }
                ASSERT_EQ(stops, 1) << "look " << looks;
                ASSERT_EQ(lines, expected.size() + 1) << "look " << looks;
                ASSERT_EQ(seen, expected) << "look " << looks;
            }
            EXPECT_GE(moves.load(), 1);
        }
        const QList<Event> events = readEvents(path);
        ASSERT_EQ(events.size(), expected.size() + 1);
        EXPECT_EQ(events.last().kind, Kind::stop);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).size() == 1)
            << QDir(dir.path()).entryList(QDir::Hidden | QDir::Files).join(' ').toStdString();
    }
}
