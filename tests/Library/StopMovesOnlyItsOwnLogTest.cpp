#include "Library/Event.h"
#include "Library/EventWriter.h"
#include "Library/SessionStore.h"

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
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

// A capture's writer whose stop has to move: started, stopped, one more line, closed.
int movingStopWriterMain(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    EventWriter writer(QString::fromLocal8Bit(argv[1]));
    writer.append(at(Kind::start, 1));
    writer.writeStopNow(at(Kind::stop, 3));
    writer.append(at(Kind::annotation, 2, QStringLiteral("ours after the stop")));
    writer.close();
    return 0;
}
TANDREL_TEST_HELPER("moving-stop-writer", movingStopWriterMain);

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

// Runs a real program to its end; its status must be 0.
void runToEnd(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments); // clock: a short program run to its end; its end is what is waited for
    ASSERT_TRUE(tandrel::test::endsWithin(process, 30000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
}

// Another program appends one line to `path` and closes it.
void appendAsAnotherProgram(const QString &path, const QByteArray &note)
{
    runToEnd(QStringLiteral("sh"), // clock: one append by another program, run to its end
        { QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$1\" >> \"$2\""), QStringLiteral("sh"),
            QString::fromLatin1(foreignLine(note).trimmed()), path });
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
            // Written after the log was last seen named: the replacement gets it even when it lacks it.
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

// The log loses its name while Tandrel writes it: moved to another disk with
// a link left in its place, its name pointed at a copy, deleted, or its folder
// moved and another log made where it was. No line of Tandrel's, the stop
// included, is left only in a file nobody can reach, and a foreign log at the
// old name is never written to.
TEST(XServerLossWritesTheStopAmongOtherWriters, ALogThatLosesItsNameKeepsEveryLine)
{
    enum class Loss { movedToAnotherDisk, namePointedAtACopy, deleted, folderMovedAndAnotherLogMade };
    struct Case
    {
        const char *name;
        Loss loss;
    };
    for (const Case &c : { Case { "moved to another disk, a link left", Loss::movedToAnotherDisk },
             Case { "its name pointed at a copy", Loss::namePointedAtACopy }, Case { "deleted", Loss::deleted },
             Case { "its folder moved, another log made there", Loss::folderMovedAndAnotherLogMade } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("session")));
        const QString folder = root.filePath(QStringLiteral("session"));
        const QString path = folder + QStringLiteral("/events.jsonl");
        QTemporaryDir otherDisk(QStringLiteral("/dev/shm/tandrel-test-XXXXXX"));
        if (c.loss == Loss::movedToAnotherDisk) {
            struct stat here = {};
            struct stat there = {};
            if (!otherDisk.isValid() || ::stat(root.path().toLocal8Bit().constData(), &here) != 0
                || ::stat(otherDisk.path().toLocal8Bit().constData(), &there) != 0 || here.st_dev == there.st_dev) {
                std::fprintf(stderr, "no second writable disk at /dev/shm: row skipped\n");
                continue;
            }
        }
        QString reached = path;
        const QByteArray foreign = foreignLine("another session's line");
        QStringList expected;
        {
            EventWriter writer(path);
            const auto ours = [&](const QString &note) {
                writer.append(at(Kind::annotation, 2, note));
                expected.append(note);
            };
            writer.append(at(Kind::start, 1));
            for (int n = 0; n < 3; ++n)
                ours(QStringLiteral("ours before %1").arg(n));
            ASSERT_TRUE(waitUntil([&] { return contentOf(path).notes.contains(QStringLiteral("ours before 2")); }));
            switch (c.loss) {
            case Loss::movedToAnotherDisk:
                runToEnd(QStringLiteral("mv"), { path, otherDisk.filePath(QStringLiteral("events.jsonl")) });
                runToEnd(QStringLiteral("ln"), { QStringLiteral("-s"), otherDisk.filePath(QStringLiteral("events.jsonl")), path });
                break;
            case Loss::namePointedAtACopy:
                runToEnd(QStringLiteral("cp"), { path, folder + QStringLiteral("/copy.jsonl") });
                runToEnd(QStringLiteral("ln"), { QStringLiteral("-sfn"), QStringLiteral("copy.jsonl"), path });
                break;
            case Loss::deleted:
                runToEnd(QStringLiteral("rm"), { path });
                break;
            case Loss::folderMovedAndAnotherLogMade: {
                reached = root.filePath(QStringLiteral("moved/events.jsonl"));
                runToEnd(QStringLiteral("mv"), { folder, root.filePath(QStringLiteral("moved")) });
                ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("session")));
                QFile other(path);
                ASSERT_TRUE(other.open(QIODevice::WriteOnly));
                other.write(foreign);
                break;
            }
            }
            for (int n = 0; n < 2; ++n)
                ours(QStringLiteral("ours after the loss %1").arg(n));
            writer.writeStopNow(at(Kind::stop, 3));
            for (int n = 0; n < 2; ++n)
                ours(QStringLiteral("ours after the stop %1").arg(n));
            writer.close();
        }
        // The stop may stay where it was written (the name is not the file written): once, never lost.
        expectEveryLineOnce(reached, expected);
        if (c.loss == Loss::folderMovedAndAnotherLogMade) {
            EXPECT_EQ(bytesOf(path), foreign);
        }
    }
}

// A log with a second name (a hard link another program made) is never
// swapped for a copy: a line written through that name after the capture
// ended is in the log, and the stop is there once.
TEST(XServerLossWritesTheStopAmongOtherWriters, ALogWithAnotherNameKeepsItsLinesAfterTheStop)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    const QString link = dir.filePath(QStringLiteral("link.jsonl"));
    QStringList expected;
    {
        EventWriter writer(path);
        writer.append(at(Kind::start, 1));
        writer.writeStopNow(at(Kind::stop, 3));
        runToEnd(QStringLiteral("ln"), { path, link });
        for (int n = 0; n < 3; ++n) {
            writer.append(at(Kind::annotation, 2, QStringLiteral("ours after the stop %1").arg(n)));
            expected.append(QStringLiteral("ours after the stop %1").arg(n));
        }
        writer.close();
    }
    appendAsAnotherProgram(link, "through the other name");
    expected.append(QStringLiteral("through the other name"));
    expectEveryLineOnce(path, expected);
}

// Copies a stop's move left beside a log (an end mid-move, a move undone after
// another program opened the copy) go when the library reads the session:
// a line only a copy holds joins the log once; a copy another program still
// has open stays until it is let go; what is not a regular file is not touched.
TEST(XServerLossWritesTheStopAmongOtherWriters, CopiesLeftBesideALogGiveItTheirLinesAndGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    const QByteArray log = foreignLine("line a") + foreignLine("line b") + "{\"kind\":\"stop\",\"ts\":3}\n";
    const auto write = [](const QString &file, const QByteArray &bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(path, log);
    const QString whole = dir.filePath(QStringLiteral(".events.jsonl.moving-whole"));
    const QString richer = dir.filePath(QStringLiteral(".events.jsonl.moving-richer"));
    const QString held = dir.filePath(QStringLiteral(".events.jsonl.moving-held"));
    const QString linked = dir.filePath(QStringLiteral(".events.jsonl.moving-linked"));
    const QString outside = dir.filePath(QStringLiteral("outside.jsonl"));
    write(whole, log);
    write(richer, foreignLine("line a") + foreignLine("line b") + foreignLine("only in a copy") + "{\"kind\":\"stop\",\"ts\":3}\n");
    write(held, log);
    write(outside, foreignLine("not a copy"));
    ASSERT_TRUE(QFile::link(outside, linked));

    QProcess holder;
    holder.start(QStringLiteral("sh"), // clock: the holder waits for a line on its input, never for time
        { QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; printf '%s\\n' \"$2\" >&3; echo ready; read x"),
            QStringLiteral("sh"), held, QString::fromLatin1(foreignLine("written while held").trimmed()) });
    ASSERT_TRUE(waitUntil([&] { return holder.canReadLine(); }, 30000));
    SessionStore::loadSession(dir.path());
    EXPECT_FALSE(QFileInfo::exists(whole));
    EXPECT_FALSE(QFileInfo::exists(richer));
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(bytesOf(outside), foreignLine("not a copy"));

    holder.write("done\n");
    holder.closeWriteChannel();
    ASSERT_TRUE(tandrel::test::endsWithin(holder, 30000));
    SessionStore::loadSession(dir.path());
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    const LogContent content = contentOf(path);
    EXPECT_EQ(content.stops, 1);
    EXPECT_EQ(content.notes,
        (QMap<QString, int> { { QStringLiteral("line a"), 1 }, { QStringLiteral("line b"), 1 },
            { QStringLiteral("only in a copy"), 1 }, { QStringLiteral("written while held"), 1 } }));
}

// Another program opens the log while the stop's move has just swapped the
// copy in (the swap is held open by strace's delay), so the move is undone:
// the line that program then writes is in the log once the session is read.
TEST(XServerLossWritesTheStopAmongOtherWriters, ALineWrittenIntoAnUndoneMovesCopyReachesTheLog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        FAIL() << "strace is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.jsonl"));
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("moving-stop-writer"));
    writer.setProcessEnvironment(environment);
    writer.start(QStringLiteral("strace"), // clock: strace holds the swap open 3 s so another program can open the log inside it
        { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
            QStringLiteral("trace=renameat2"), QStringLiteral("-e"), QStringLiteral("inject=renameat2:delay_exit=3s:when=1"),
            QCoreApplication::applicationFilePath(), path });
    QProcess other;
    struct EndBoth
    {
        QProcess &a;
        QProcess &b;
        ~EndBoth()
        {
            tandrel::test::endProcess(a);
            tandrel::test::endProcess(b);
        }
    } endBoth { writer, other };
    // Told by names and inodes only: opening the log would break the lease and stop the move.
    const auto inodeOf = [](const QString &file) {
        struct stat named = {};
        return ::lstat(QFile::encodeName(file).constData(), &named) == 0 ? named.st_ino : ino_t(0);
    };
    ino_t first = 0;
    ASSERT_TRUE(waitUntil([&] { return (first = inodeOf(path)) != 0 || writer.state() == QProcess::NotRunning; }, 30000));
    // The copy is in: the log Tandrel wrote is at a copy's name.
    const auto swapped = [&] {
        for (const QString &name : QDir(dir.path()).entryList({ QStringLiteral(".events.jsonl.moving-*") }, QDir::Files | QDir::Hidden))
            if (inodeOf(dir.filePath(name)) == first)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return swapped() || writer.state() == QProcess::NotRunning; }, 30000));
    other.start(QStringLiteral("sh"), // clock: another program appending inside the held swap, waited for by its end
        { QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$1\" >> \"$2\""), QStringLiteral("sh"),
            QString::fromLatin1(foreignLine("opened during the move").trimmed()), path });
    ASSERT_TRUE(tandrel::test::endsWithin(writer, 30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    ASSERT_TRUE(tandrel::test::endsWithin(other, 60000));
    ASSERT_EQ(other.exitCode(), 0);
    SessionStore::loadSession(dir.path());
    expectEveryLineOnce(path, { QStringLiteral("ours after the stop"), QStringLiteral("opened during the move") });
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
