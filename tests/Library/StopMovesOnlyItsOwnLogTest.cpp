#include "Library/Event.h"
#include "Library/EventWriter.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/LoggedLines.h"
#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <sched.h>
#include <string>
#include <unistd.h>

using tandrel::test::waitUntil;

namespace {

using Kind = Event::Kind;

Event at(Kind kind, double ts, const QString &note = {})
{
    Event event;
    event.kind = kind;
    event.ts = ts;
    if (!note.isEmpty())
        event.note = note;
    return event;
}

QByteArray foreignLine(const QByteArray &note)
{
    return "{\"kind\":\"annotation\",\"ts\":5,\"note\":\"" + note + "\"}\n";
}

// Another program's writer: opens the log once and appends whole lines
// through that descriptor (each with one write, as O_APPEND keeps it whole),
// yielding a seeded number of times between lines. It says "ready" once its
// first lines are in, goes on until told to finish on its standard input (or
// until it has written its share), writes a seeded number more, prints how
// many lines it wrote and only then closes the log.
int foreignAppenderMain(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const char *path = argv[1];
    const std::string name = argv[2];
    std::mt19937 random(unsigned(std::strtoul(argv[3], nullptr, 10)));
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return 3;
    int written = 0;
    const auto writeLine = [&] {
        const QByteArray line = foreignLine(QByteArray::fromStdString(name) + " line " + QByteArray::number(written));
        if (::write(fd, line.constData(), size_t(line.size())) != ssize_t(line.size()))
            std::exit(4);
        ++written;
        for (unsigned yields = random() % 64; yields > 0; --yields)
            ::sched_yield();
    };
    for (int n = 1 + int(random() % 40); n > 0; --n)
        writeLine();
    std::printf("ready\n");
    std::fflush(stdout);
    const auto toldToFinish = [] {
        pollfd in { STDIN_FILENO, POLLIN, 0 };
        return ::poll(&in, 1, 0) > 0;
    };
    for (int share = 4000; share > 0 && !toldToFinish(); --share)
        writeLine();
    // Its share written, it waits for the word (or the end of its input).
    char word = 0;
    static_cast<void>(::read(STDIN_FILENO, &word, 1));
    for (int n = 1 + int(random() % 40); n > 0; --n)
        writeLine();
    std::printf("%d\n", written);
    std::fflush(stdout);
    ::close(fd);
    return 0;
}

TANDREL_TEST_HELPER("foreign-log-appender", foreignAppenderMain);

// The lines of the log: each note once at most, the stops counted.
struct LogContent
{
    QMap<QString, int> notes;
    int stops = 0;
    int unreadable = 0;
    bool stopLast = false;
};

LogContent contentOf(const QString &path)
{
    LogContent content;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return content;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.isEmpty()) {
            ++content.unreadable;
            continue;
        }
        const bool stop = event.value(QStringLiteral("kind")).toString() == QStringLiteral("stop");
        content.stops += stop;
        content.stopLast = stop;
        const QString note = event.value(QStringLiteral("note")).toString();
        if (!stop && !note.isEmpty())
            ++content.notes[note];
    }
    return content;
}

// Every note expected is in the log exactly once, and nothing else but one stop.
void expectEveryLineOnce(const QString &path, const QStringList &expected)
{
    const LogContent content = contentOf(path);
    EXPECT_EQ(content.unreadable, 0);
    EXPECT_EQ(content.stops, 1);
    int missing = 0;
    int doubled = 0;
    for (const QString &note : expected) {
        missing += !content.notes.contains(note);
        doubled += content.notes.value(note) > 1;
    }
    EXPECT_EQ(missing, 0) << "of " << expected.size() << " lines";
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(content.notes.size(), expected.size());
}

struct Appender
{
    QString name;
    std::unique_ptr<QProcess> process;
};

} // namespace

// Other programs append to the log through descriptors of their own while the
// capture stops and its writer closes, with seeded timings: not one of their
// lines is lost to the stop's move, nor one of Tandrel's, and the stop is there once.
TEST(XServerLossWritesTheStopAmongOtherWriters, LinesOthersAppendAcrossTheStopAreKept)
{
    for (const unsigned seed : { 11u, 12u, 13u, 14u }) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QStringList expected;
        const auto ours = [&](EventWriter &writer, const QString &note) {
            writer.append(at(Kind::annotation, 2, note));
            expected.append(note);
        };
        std::vector<Appender> appenders;
        struct EndAll
        {
            std::vector<Appender> &appenders;
            ~EndAll()
            {
                for (Appender &appender : appenders)
                    tandrel::test::endProcess(*appender.process);
            }
        } endAll { appenders };
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
            for (int n = 0; n < 20; ++n)
                ours(writer, QStringLiteral("ours before %1").arg(n));
            for (int w = 0; w < 1 + int(random() % 3); ++w) {
                Appender appender { QStringLiteral("writer %1").arg(w), std::make_unique<QProcess>() };
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("foreign-log-appender"));
                appender.process->setProcessEnvironment(environment);
                appender.process->start(QCoreApplication::applicationFilePath(),
                    { path, appender.name, QString::number(random()) });
                appenders.push_back(std::move(appender));
            }
            for (Appender &appender : appenders)
                ASSERT_TRUE(waitUntil([&] { return appender.process->canReadLine(); }, 30000))
                    << appender.process->readAllStandardError().toStdString();
            for (Appender &appender : appenders)
                ASSERT_EQ(appender.process->readLine(), QByteArray("ready\n"));
            writer.writeStopNow(at(Kind::stop, 3));
            for (int n = 0; n < 1 + int(random() % 200); ++n)
                ours(writer, QStringLiteral("ours after %1").arg(n));
            // Finishing learnt more of the stop: it moves now as well as at close.
            Event known = at(Kind::stop, 3);
            known.meta = QMap<QString, QString> { { QStringLiteral("soundCut"), QStringLiteral("video/walkthrough.mov") } };
            writer.writeStopNow(known);
            writer.close();
        }
        for (Appender &appender : appenders) {
            appender.process->write("finish\n");
            appender.process->closeWriteChannel();
        }
        for (Appender &appender : appenders) {
            ASSERT_TRUE(tandrel::test::endsWithin(*appender.process, 30000));
            ASSERT_EQ(appender.process->exitCode(), 0) << appender.process->readAllStandardError().toStdString();
            bool counted = false;
            const int written = appender.process->readAllStandardOutput().trimmed().toInt(&counted);
            ASSERT_TRUE(counted);
            for (int n = 0; n < written; ++n)
                expected.append(appender.name + QStringLiteral(" line %1").arg(n));
        }
        expectEveryLineOnce(path, expected);
    }
}

// Another program renames a new log over it after the stop (an editor saving
// it, a tool rewriting it): its content stays, Tandrel's later lines follow it
// there, and the stop is in it once, last.
TEST(XServerLossWritesTheStopAmongOtherWriters, ALogReplacedAfterTheStopKeepsTheReplacementsLines)
{
    struct Case
    {
        const char *name;
        bool replacementKeepsTheStop;
        int oursAfter;
    };
    for (const Case &c : { Case { "a copy with lines added", true, 0 }, Case { "a copy with lines added, ours after", true, 5 },
             Case { "its own lines only", false, 0 }, Case { "its own lines only, ours after", false, 5 } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        QStringList expected;
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
            writer.writeStopNow(at(Kind::stop, 3));
            writer.append(at(Kind::annotation, 2, QStringLiteral("ours after the stop")));
            ASSERT_TRUE(waitUntil([&] { return contentOf(path).notes.contains(QStringLiteral("ours after the stop")); }));
            if (c.replacementKeepsTheStop)
                expected.append(QStringLiteral("ours after the stop"));
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::ReadOnly));
                QSaveFile replacement(path);
                ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
                if (c.replacementKeepsTheStop)
                    replacement.write(old.readAll());
                for (int n = 0; n < 3; ++n) {
                    const QByteArray note = "replacement line " + QByteArray::number(n);
                    replacement.write(foreignLine(note));
                    expected.append(QString::fromLatin1(note));
                }
                ASSERT_TRUE(replacement.commit());
            }
            for (int n = 0; n < c.oursAfter; ++n) {
                writer.append(at(Kind::annotation, 2, QStringLiteral("ours after the replacement %1").arg(n)));
                expected.append(QStringLiteral("ours after the replacement %1").arg(n));
            }
            writer.close();
        }
        expectEveryLineOnce(path, expected);
        EXPECT_TRUE(contentOf(path).stopLast);
    }
}

// Whatever sits where a copy of the log used to be written (a folder, a file
// of another program) neither stops the move nor is touched, and nothing
// claims the disk is full.
TEST(XServerLossWritesTheStopAmongOtherWriters, NothingAtACopysNameStopsTheMove)
{
    for (const bool folder : { true, false }) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("events.jsonl"));
        const QString squatter = dir.filePath(QStringLiteral(".events.jsonl.moving"));
        if (folder) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".events.jsonl.moving")));
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".events.jsonl.moving-0")));
        } else {
            QFile file(squatter);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not ours\n");
        }
        tandrel::test::LoggedLines logged;
        QStringList expected;
        {
            EventWriter writer(path);
            writer.append(at(Kind::start, 1));
            writer.writeStopNow(at(Kind::stop, 3));
            for (int n = 0; n < 3; ++n) {
                writer.append(at(Kind::annotation, 2, QStringLiteral("ours after the stop %1").arg(n)));
                expected.append(QStringLiteral("ours after the stop %1").arg(n));
            }
            writer.close();
        }
        expectEveryLineOnce(path, expected);
        EXPECT_TRUE(contentOf(path).stopLast);
        EXPECT_TRUE(logged.matching(QStringLiteral("no room")).isEmpty()) << logged.lines().join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(squatter).exists());
        EXPECT_EQ(QFileInfo(squatter).isDir(), folder);
        if (!folder) {
            QFile file(squatter);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("not ours\n"));
        }
        // No copy is left beside the log.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), folder ? 1 : 2);
    }
}
