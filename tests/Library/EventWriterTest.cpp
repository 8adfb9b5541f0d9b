#include "Library/EventWriter.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Library/Event.h"
#include "Support/LoggedLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using tandrel::test::LoggedLines;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

Event fullEvent()
{
    Event event;
    event.ts = 1741000000.125;
    event.kind = Event::Kind::click;
    event.app = "Files";
    event.window = "Home \"1\"";
    event.url = "https://example.com/a/b";
    event.x = 10;
    event.y = 20.5;
    event.button = 1;
    event.key = "⌘C";
    event.text = "t\n";
    event.ax = Event::AXSnapshot { "AXButton", "Save", false };
    event.note = "n";
    event.meta = QMap<QString, QString> { { "z", "1" }, { "a", "x/y" } };
    return event;
}

} // namespace

TEST(Event, LineIsCompactSortedAndMatchesTheSharedEncoder)
{
    Event start;
    start.ts = 1741000000;
    start.kind = Event::Kind::start;
    start.meta = QMap<QString, QString> { { "schema", "1" }, { "kind", "sop" } };
    Event emptyMeta;
    emptyMeta.ts = 2.5;
    emptyMeta.meta = QMap<QString, QString> {};
    const struct
    {
        Event event;
        const char *line;
    } cases[] = {
        { start, R"({"kind":"start","meta":{"kind":"sop","schema":"1"},"ts":1741000000})" },
        { emptyMeta, R"({"kind":"annotation","meta":{},"ts":2.5})" },
        { fullEvent(),
            "{\"app\":\"Files\",\"ax\":{\"isSecure\":false,\"label\":\"Save\",\"role\":\"AXButton\"},"
            "\"button\":1,"
            "\"key\":\"\xe2\x8c\x98"
            "C\",\"kind\":\"click\",\"meta\":{\"a\":\"x/y\",\"z\":\"1\"},\"note\":\"n\","
            "\"text\":\"t\\n\",\"ts\":1741000000.125,\"url\":\"https://example.com/a/b\","
            "\"window\":\"Home \\\"1\\\"\",\"x\":10,\"y\":20.5}" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.event.encodeLine().toStdString(), std::string(c.line));
        EXPECT_EQ(TandrelJson::encodeLine(c.event.toJson()).toStdString(), std::string(c.line));
        const auto back = Event::fromJson(TandrelJson::decodeObject(c.line).value());
        ASSERT_TRUE(back) << c.line;
        EXPECT_EQ(*back, c.event);
    }
}

TEST(Event, EveryKindRoundTripsItsRawValue)
{
    const char *raws[] = { "start", "stop", "click", "key", "app_switch", "url_change", "annotation",
        "voice_note", "paused", "resumed", "web_pin", "web_console", "web_nav", "web_perf", "web_net_fail" };
    for (const char *raw : raws) {
        const auto kind = Event::kindFromRawValue(raw);
        ASSERT_TRUE(kind) << raw;
        EXPECT_EQ(Event::rawValue(*kind), raw);
    }
    EXPECT_FALSE(Event::kindFromRawValue("webPin"));
}

TEST(Event, DecodingRules)
{
    const struct
    {
        const char *line;
        bool decodes;
    } cases[] = {
        { R"({"ts":1,"kind":"stop"})", true },
        { R"({"ts":1,"kind":"stop","app":null,"extra":[1]})", true },
        { R"({"kind":"stop"})", false },
        { R"({"ts":1})", false },
        { R"({"ts":"1","kind":"stop"})", false },
        { R"({"ts":1,"kind":"nope"})", false },
        { R"({"ts":1,"kind":"stop","meta":{"a":3}})", false },
        { R"({"ts":1,"kind":"stop","meta":{"a":null}})", false },
        { R"({"ts":1,"kind":"stop","button":1.5})", false },
        { R"({"ts":1,"kind":"stop","button":2})", true },
        { R"({"ts":1,"kind":"stop","ax":"x"})", false },
        { R"({"ts":1,"kind":"stop","ax":{"isSecure":"yes"}})", false },
        { R"({"ts":1,"kind":"stop","x":"3"})", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Event::fromJson(TandrelJson::decodeObject(c.line).value()).has_value(), c.decodes)
            << c.line;
    EXPECT_FALSE(
        Event::fromJson(TandrelJson::decodeObject(R"({"ts":1,"kind":"stop","app":null})").value())->app);
}

TEST(EventWriter, LinesFollowCallOrderAcrossThreadsAndCloseFlushes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    {
        EventWriter writer(path);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&writer, t] {
                for (int i = 0; i < perThread; ++i) {
                    Event event;
                    event.ts = i;
                    event.kind = Event::Kind::key;
                    event.key = QString::number(t);
                    writer.append(event);
                }
            });
        }
        for (auto &worker : workers)
            worker.join();
        writer.close();
        // Everything is on disk once close() returns.
        const QList<Event> events = readEvents(path);
        ASSERT_EQ(events.size(), threads * perThread);
        int next[threads] = {};
        for (const Event &event : events) {
            const int t = event.key->toInt();
            EXPECT_EQ(event.ts, next[t]) << "thread " << t;
            next[t] = static_cast<int>(event.ts) + 1;
        }
    }
}

TEST(EventWriter, AppendsAfterExistingContentAndDropsAfterClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    writeBytes(path, "{\"kind\":\"start\",\"ts\":1}\n");
    EventWriter writer(path);
    Event stop;
    stop.ts = 2;
    stop.kind = Event::Kind::stop;
    writer.append(stop);
    writer.close();
    writer.append(stop);
    writer.close();
    EXPECT_EQ(fileBytes(path), QByteArray("{\"kind\":\"start\",\"ts\":1}\n{\"kind\":\"stop\",\"ts\":2}\n"));
}

TEST(EventWriter, UnencodableEventIsDroppedAndTheNextOneWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    {
        EventWriter writer(path);
        Event bad;
        bad.ts = 1;
        bad.kind = Event::Kind::click;
        bad.x = std::numeric_limits<double>::infinity();
        writer.append(bad);
        bad.x = std::nan("");
        writer.append(bad);
        Event good;
        good.ts = 3;
        good.kind = Event::Kind::click;
        good.x = 4;
        writer.append(good);
    } // the destructor flushes
    EXPECT_EQ(fileBytes(path), QByteArray("{\"kind\":\"click\",\"ts\":3,\"x\":4}\n"));
}

TEST(EventWriter, MissingFolderFailsTheOpen)
{
    QTemporaryDir dir;
    EXPECT_THROW(EventWriter(dir.filePath("missing/events.jsonl")), FileError);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST(EventLog, ReadingSkipsDamagedLines)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray bytes;
        int count;
    } cases[] = {
        { "empty", "", 0 },
        { "not-utf8", "{\"kind\":\"stop\",\"ts\":1}\n\xff\xfe\n", 0 },
        { "cut", "{\"kind\":\"start\",\"ts\":1}\n\n{\"kind\":\"stop\",\"ts\":2}\n{\"kind\":\"cli", 2 },
        // A crash cut the last line inside "é": only that line goes.
        { "cut-in-a-character", "{\"kind\":\"start\",\"ts\":1}\n{\"app\":\"Caf\xc3", 1 },
        { "mixed",
            "{\"kind\":\"start\",\"ts\":1}\n{\"kind\":\"bogus\",\"ts\":1}\n[1]\n{\"ts\":3,\"kind\":\"key\"}",
            2 },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        writeBytes(path, c.bytes);
        EXPECT_EQ(readEvents(path).size(), c.count) << c.name;
    }
    EXPECT_TRUE(readEvents(dir.filePath("absent")).isEmpty());
    const QList<Event> mixed = readEvents(dir.filePath("mixed"));
    EXPECT_EQ(mixed.at(1).kind, Event::Kind::key);
}

TEST(EventLog, OnlyAnUnfinishedLastLineIsDroppedAndLogged)
{
    QTemporaryDir dir;
    const QByteArray whole = "{\"kind\":\"start\",\"ts\":1}\n{\"kind\":\"stop\",\"ts\":2}";
    const QString finished = dir.filePath("finished.jsonl");
    const QString torn = dir.filePath("torn.jsonl");
    writeBytes(finished, whole);
    writeBytes(torn, whole + "\n{\"kind\":\"key\",\"ts\":3,\"window\":\"\xe6\x97");

    LoggedLines logged;
    EXPECT_EQ(readEvents(finished).size(), 2);
    EXPECT_TRUE(logged.lines().isEmpty());
    const QList<Event> events = readEvents(torn);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.last().kind, Event::Kind::stop);
    ASSERT_EQ(logged.lines().size(), 1);
    EXPECT_TRUE(logged.lines().first().contains(torn)) << logged.lines().first().toStdString();
}
