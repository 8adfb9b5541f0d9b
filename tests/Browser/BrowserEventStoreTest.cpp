#include "Browser/BrowserEventStore.h"
#include "Core/TandrelError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kPng = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(QByteArray("PNGDATA").toBase64());

class BrowserEventStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    BrowserEventStore store { dir.path() };
    QString file(const QString &relative) const { return dir.filePath(relative); }
};

} // namespace

TEST_F(BrowserEventStoreTest, PinIsScrubbedWrittenAndLogged)
{
    BrowserPin pin;
    pin.index = 7;
    pin.timestamp = 12.5;
    pin.url = QStringLiteral("https://shop.example/cart?session=abc");
    pin.outerHTML = QStringLiteral("<p>contact jo@example.org</p>");
    pin.visibleText = QStringLiteral("as the page gave it");
    const QString written = store.writePin(pin);
    EXPECT_EQ(written, file("browser/pins/pin-007.json"));
    const auto pins = store.listPins();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].jsonPath, QStringLiteral("browser/pins/pin-007.json"));
    EXPECT_EQ(pins[0].url, QStringLiteral("https://shop.example/cart"));
    EXPECT_EQ(pins[0].visibleText, QStringLiteral("contact [REDACTED_EMAIL]"));
    EXPECT_EQ(readAll(file("browser/events.jsonl")), QByteArray(R"({"kind":"pin","path":"browser/pins/pin-007.json"})"));
    EXPECT_FALSE(readAll(file("browser/pins/pin-007.json")).contains("\\/"));
}

TEST_F(BrowserEventStoreTest, StorePinNeverOverwritesAnEarlierPin)
{
    BrowserPin first;
    first.index = 3;
    first.title = QStringLiteral("first");
    const BrowserPin storedFirst = store.storePin(first, kPng);
    BrowserPin second;
    second.index = 3;
    second.title = QStringLiteral("second");
    const BrowserPin storedSecond = store.storePin(second, kPng);
    EXPECT_EQ(storedFirst.index, 3);
    EXPECT_EQ(storedSecond.index, 4);
    EXPECT_EQ(storedSecond.screenshotPath, QStringLiteral("browser/pins/pin-004.png"));
    const auto pins = store.listPins();
    ASSERT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins[0].title, QStringLiteral("first"));
    EXPECT_EQ(pins[1].title, QStringLiteral("second"));
}

TEST_F(BrowserEventStoreTest, CappedLogsKeepTheLast200Lines)
{
    for (int i = 1; i <= 201; ++i) {
        BrowserConsoleEvent event;
        event.timestamp = i;
        event.level = QStringLiteral("error");
        event.text = QStringLiteral("message %1").arg(i);
        store.writeConsoleEvent(event);
    }
    const QByteArray bytes = readAll(file("browser/console.jsonl"));
    EXPECT_FALSE(bytes.endsWith('\n'));
    const auto events = store.listConsoleEvents();
    ASSERT_EQ(events.size(), 200u);
    EXPECT_EQ(events.front().text, QStringLiteral("message 2"));
    EXPECT_EQ(events.back().text, QStringLiteral("message 201"));
}

TEST_F(BrowserEventStoreTest, UnreadableLogIsNeverReplacedAsIfEmpty)
{
    QDir().mkpath(file("browser"));
    QFile log(file("browser/network-failures.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("{\"method\":\"GET\",\"timestamp\":1}\n\xff\xfe broken");
    log.close();
    BrowserNetworkFailure failure;
    failure.method = QStringLiteral("POST");
    EXPECT_THROW(store.writeNetworkFailure(failure), FileError);
    EXPECT_TRUE(readAll(file("browser/network-failures.jsonl")).contains("broken"));
}

namespace {

struct stat statusOf(const QString &path)
{
    struct stat status
    {
    };
    ::stat(QFile::encodeName(path).constData(), &status);
    return status;
}

const QByteArray kPin1Line = R"({"kind":"pin","path":"browser/pins/pin-001.json"})";
const QByteArray kPin2Line = R"({"kind":"pin","path":"browser/pins/pin-002.json"})";

} // namespace

TEST_F(BrowserEventStoreTest, PinLogGrowsInPlaceAndKeepsItsFormat)
{
    BrowserPin pin;
    pin.index = 1;
    store.writePin(pin);
    const QString log = file("browser/events.jsonl");
    const ino_t inode = statusOf(log).st_ino;
    pin.index = 2;
    store.writePin(pin);
    pin.index = 1;
    store.writePin(pin);
    // Appended to the same file, never rewritten through a replacement.
    EXPECT_EQ(statusOf(log).st_ino, inode);
    EXPECT_EQ(readAll(log), kPin1Line + '\n' + kPin2Line + '\n' + kPin1Line);
    EXPECT_EQ(statusOf(log).st_mode & 0777, 0600u);
}

TEST_F(BrowserEventStoreTest, PinLogAppendsAfterWhateverAnEarlierRunLeft)
{
    const struct
    {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        // A crash cut the last line (inside "é"): it stays a line of its own and readers skip it.
        { "torn", kPin1Line + "\n{\"kind\":\"pin\",\"path\":\"caf\xc3",
            kPin1Line + "\n{\"kind\":\"pin\",\"path\":\"caf\xc3\n" + kPin2Line },
        { "line feed at the end", kPin1Line + '\n', kPin1Line + '\n' + kPin2Line },
        { "empty", "", kPin2Line },
        // Never read back, so bytes that are not UTF-8 are kept, not replaced.
        { "not UTF-8", "\xff\xfe", "\xff\xfe\n" + kPin2Line },
    };
    for (const auto &c : cases) {
        QDir(file("browser")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(file("browser")));
        QFile log(file("browser/events.jsonl"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(c.before);
        log.close();
        BrowserPin pin;
        pin.index = 2;
        store.writePin(pin);
        EXPECT_EQ(readAll(file("browser/events.jsonl")), c.after) << c.name;
    }
}

TEST_F(BrowserEventStoreTest, PinLogIsOnlyEverAppendedToARegularFile)
{
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    QFile victimFile(victim);
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("precious");
    victimFile.close();
    const QString log = file("browser/events.jsonl");
    const QByteArray logName = QFile::encodeName(log);
    const struct
    {
        const char *name;
        std::function<bool()> make;
    } cases[] = {
        { "link", [&] { return QFile::link(victim, log); } },
        { "fifo", [&] { return ::mkfifo(logName.constData(), 0600) == 0; } },
        { "folder", [&] { return QDir().mkpath(log); } },
    };
    for (const auto &c : cases) {
        QDir(file("browser")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(file("browser")));
        ASSERT_TRUE(c.make()) << c.name;
        BrowserPin pin;
        pin.index = 1;
        EXPECT_THROW(store.writePin(pin), FileError) << c.name;
        // The pin file is written first and stays.
        EXPECT_TRUE(QFileInfo::exists(file("browser/pins/pin-001.json"))) << c.name;
    }
    EXPECT_EQ(readAll(victim), QByteArray("precious"));
}

TEST_F(BrowserEventStoreTest, DamagedPinFileDoesNotHideTheOthers)
{
    BrowserPin pin;
    pin.index = 1;
    store.writePin(pin);
    pin.index = 2;
    store.writePin(pin);
    QFile damaged(file("browser/pins/pin-001.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("{ not json");
    damaged.close();
    QFile hidden(file("browser/pins/.pin-009.json"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const auto pins = store.listPins();
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].index, 2);
}

TEST_F(BrowserEventStoreTest, DataUrlRules)
{
    const struct
    {
        QString url;
        bool image;
    } cases[] = {
        { kPng, true },
        { QStringLiteral("DATA:image/png;base64,UE5H"), false },
        { QStringLiteral("data:image/png;base64"), false },
        { QStringLiteral("data:image/png;base64,UE5H\nREFUQQ=="), false },
        { QStringLiteral("data:image/jpeg;base64,/9j/4AAQ"), true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserEventStore::decodeDataURL(c.url).has_value(), c.image) << c.url.toStdString();
    EXPECT_EQ(store.writePinScreenshot(1, QStringLiteral("nope")), std::nullopt);
    EXPECT_FALSE(QDir(file("browser")).exists());
}

TEST_F(BrowserEventStoreTest, ViewportLabelsAreMadeSafe)
{
    const struct
    {
        const char *label;
        const char *safe;
    } cases[] = {
        { "Hero Section", "hero-section" },
        { "a/b.c", "abc" },
        { "!!!", "viewport" },
        { "", "viewport" },
        { "Café_1", "café_1" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            BrowserEventStore::safeViewportLabel(QString::fromUtf8(c.label)), QString::fromUtf8(c.safe));
    EXPECT_EQ(store.writeViewportScreenshot(QString(), kPng, 3),
        QStringLiteral("browser/viewport/viewport-003.png"));
    EXPECT_EQ(readAll(file("browser/viewport/viewport-003.png")), QByteArray("PNGDATA"));
}

TEST_F(BrowserEventStoreTest, ModeFallsBackToDeveloper)
{
    EXPECT_EQ(store.readMode(), BrowserMode::developer);
    store.writeMode(BrowserMode::uxUI);
    EXPECT_EQ(readAll(file("browser/mode.txt")), QByteArray("ux-ui"));
    EXPECT_EQ(store.readMode(), BrowserMode::uxUI);
    QFile mode(file("browser/mode.txt"));
    ASSERT_TRUE(mode.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mode.write("UX-UI\n");
    mode.close();
    EXPECT_EQ(store.readMode(), BrowserMode::developer);
}

TEST(BrowserEventStoreNames, NumbersHaveAtLeastThreeDigits)
{
    EXPECT_EQ(BrowserEventStore::pinFileName(1, "json"), "pin-001.json");
    EXPECT_EQ(BrowserEventStore::pinFileName(1000, "png"), "pin-1000.png");
    EXPECT_EQ(BrowserEventStore::pinFileName(-2, "json"), "pin--02.json");
}

// A pin that comes without an image keeps the screenshot path its client
// names only when that path is a screenshot Tandrel wrote into this session.
TEST_F(BrowserEventStoreTest, AClientNamedScreenshotPathIsKeptOnlyWhenItIsOurs)
{
    QTemporaryDir outside;
    QFile secret(outside.filePath("id_rsa"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("key");
    secret.close();
    ASSERT_TRUE(store.writePinScreenshot(1, kPng));
    QDir().mkpath(file("pins"));
    QFile ours(file("pins/pin-2.png"));
    ASSERT_TRUE(ours.open(QIODevice::WriteOnly));
    ours.write("png");
    ours.close();
    ASSERT_TRUE(QFile::link(outside.filePath("id_rsa"), file("browser/pins/linked.png")));
    ASSERT_TRUE(QFile::link(outside.path(), file("browser/away")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("browser/pins/pipe.png")).constData(), 0600), 0);
    QFile odd(file("browser/pins/a)b.png"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.close();

    struct Case
    {
        QString path;
        bool kept;
    };
    const QList<Case> cases {
        { "browser/pins/pin-001.png", true },
        { "pins/pin-2.png", true },
        { "browser/pins/a)b.png", true },
        { outside.filePath("id_rsa"), false },
        { "~/.ssh/id_rsa", false },
        { "../../../../etc/passwd", false },
        { "browser/../../etc/passwd", false },
        { "browser/pins/./pin-001.png", false },
        { "browser//pins/pin-001.png", false },
        { "browser/pins/pin-001.png)\n## Injected heading", false },
        { "browser/pins/linked.png", false },
        { "browser/away/id_rsa", false },
        { "browser/pins/pipe.png", false },
        { "browser/pins", false },
        { "browser/pins/missing.png", false },
        { "clicks/click-001.png", false },
        { "", false },
    };
    qint64 index = 10;
    for (const Case &c : cases) {
        BrowserPin pin;
        pin.index = ++index;
        pin.screenshotPath = c.path;
        const BrowserPin stored = store.storePin(pin, std::nullopt);
        const std::optional<QString> expected = c.kept ? std::optional(c.path) : std::nullopt;
        EXPECT_EQ(stored.screenshotPath, expected) << c.path.toStdString();
        const auto pins = store.listPins();
        ASSERT_FALSE(pins.empty());
        EXPECT_EQ(pins.back().index, index);
        EXPECT_EQ(pins.back().screenshotPath, expected) << "stored for " << c.path.toStdString();
    }
}

// A console message without its time is kept, dated by when it was stored,
// never dropped: neither a line without one nor a time JSON cannot hold.
TEST_F(BrowserEventStoreTest, AConsoleMessageWithoutATimeIsKept)
{
    QDir().mkpath(file("browser"));
    QFile log(file("browser/console.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(R"({"timestamp":5,"level":"log","text":"dated"})" "\n"
              R"({"level":"error","text":"no time"})" "\n"
              R"({"timestamp":"soon","level":"warning","text":"time as text"})" "\n"
              R"({"timestamp":6,"text":"no level"})" "\n"
              "not json");
    log.close();
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0 - 5;
    auto events = store.listConsoleEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, QStringLiteral("dated"));
    EXPECT_EQ(events[0].timestamp, 5);
    EXPECT_EQ(events[1].text, QStringLiteral("no time"));
    EXPECT_GE(events[1].timestamp, before);
    EXPECT_EQ(events[2].text, QStringLiteral("time as text"));
    EXPECT_GE(events[2].timestamp, before);

    BrowserConsoleEvent endless;
    endless.timestamp = std::numeric_limits<double>::infinity();
    endless.level = QStringLiteral("log");
    endless.text = QStringLiteral("endless");
    store.writeConsoleEvent(endless);
    events = store.listConsoleEvents();
    ASSERT_EQ(events.size(), 4u) << "earlier lines stay";
    EXPECT_EQ(events.back().text, QStringLiteral("endless"));
    EXPECT_GE(events.back().timestamp, before);
    EXPECT_LE(events.back().timestamp, before + 60);
}
