#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionFrameBudget.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/CompanionFrameFootprint.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Browser/MonotonicClock.h"
#include "Support/ResidentPeak.h"
#include "Support/WhileServing.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <sys/socket.h>
#include <sys/time.h>

// Parsing a frame costs per JSON value, not only per byte: a frame is charged
// what its values cost, or refused before it is parsed when it holds more than
// its charge covers. Either way the resident memory it adds stays within its
// charge (within 1.5 x), so the 64 MiB budget bounds frames of any shape.
namespace {

using tandrel::test::residentPeakGrowth;

// As the socket loop charges a frame of this length.
std::int64_t chargeOf(qsizetype length)
{
    return CompanionFrameFootprint::chargeOf(std::uint32_t(length));
}

// A pin whose computed styles hold `values` small values (a key and a value
// each), its outerHTML padding the frame to about `length` bytes.
QByteArray pinOfValues(int index, std::int64_t values, qsizetype length)
{
    QByteArray styles;
    for (std::int64_t i = 0; i < values / 2; ++i)
        styles += (i ? ",\"property-" : "\"property-") + QByteArray::number(i).rightJustified(6, '0')
            + "\":\"value-" + QByteArray::number(i % 1000).rightJustified(4, '0') + '"';
    const QByteArray head = R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":5,"payload":{"index":)"
        + QByteArray::number(index) + R"(,"computedStyles":{)" + styles + R"(},"outerHTML":")";
    const QByteArray tail = "\"}}";
    return head + QByteArray(std::max<qsizetype>(0, length - head.size() - tail.size()), 'A') + tail;
}

struct Outcome
{
    bool stored = false;
    QString message;
    std::int64_t cost = 0;
};

// Processes the frame as the companion does and measures what it cost: the
// growth of resident memory plus the frame's own bytes, resident before.
Outcome process(QByteArray body)
{
    QTemporaryDir dir;
    const BrowserEvidenceSession session { QStringLiteral("S1"), dir.path() };
    BrowserEvidenceAdmission admission;
    admission.open(session, 0);
    BrowserFrameProcessor processor;
    Outcome outcome;
    const qsizetype length = body.size();
    const std::int64_t growth = residentPeakGrowth([&] {
        const auto token = admission.admitFrame(1);
        const auto result = processor.process(std::move(body), token, session, true, true, admission);
        admission.finishFrame(*token, 2);
        outcome.message = result.response.message.value_or(QString());
        outcome.stored = outcome.message == QStringLiteral("stored");
    });
    outcome.cost = growth < 0 ? -1 : growth + length;
    return outcome;
}

} // namespace

// The case as found: 600,000 small values in a 9.4 MB pin grew resident
// memory by 241 MiB against a 39 MiB charge. Now it is refused before it is
// parsed, with an answer that says why, and costs no more than its charge.
TEST(FramesChargedForValues, APinOfSixHundredThousandValuesIsRefusedWithinItsCharge)
{
    ProcessHeap::configure(); // as Tandrel's own start-up does
    QByteArray body = pinOfValues(1, 600000, 9400000);
    const qsizetype length = body.size();
    const std::int64_t values = CompanionFrameFootprint::countValues(body.constData(), body.size());
    ASSERT_GE(values, 600000);
    const Outcome outcome = process(std::move(body));
    ASSERT_GE(outcome.cost, 0) << "the resident peak cannot be read";
    std::printf("600,000 values, %lld bytes: %s; resident growth %.1f MiB, charged %.1f MiB\n",
        (long long)length, qPrintable(outcome.message), outcome.cost / 1048576.0,
        chargeOf(length) / 1048576.0);
    EXPECT_FALSE(outcome.stored);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("frame refused: it holds ")))
        << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(QString::number(values))) << outcome.message.toStdString();
    EXPECT_LE(outcome.cost, chargeOf(length) * 3 / 2 + (1 << 20));
}

// The most members a pin of about `length` bytes may hold for its cost to stay
// within what its length may take (the pin's padding shrinking as they grow).
std::int64_t mostMembers(qsizetype length)
{
    const auto fits = [&](std::int64_t members) {
        const QByteArray body = pinOfValues(2, members, length);
        const auto shape = CompanionFrameFootprint::shapeOf(body.constData(), body.size());
        return body.size() <= length + 16
            && CompanionFrameFootprint::costOf(std::uint32_t(body.size()), shape)
            <= CompanionFrameFootprint::costAllowed(std::uint32_t(body.size()));
    };
    std::int64_t low = 0;
    std::int64_t high
        = CompanionFrameFootprint::costAllowed(std::uint32_t(length)) / CompanionFrameFootprint::kPerValue;
    while (low < high) {
        const std::int64_t middle = (low + high + 1) / 2;
        if (fits(middle - middle % 2))
            low = middle;
        else
            high = middle - 1;
    }
    return low - low % 2;
}

// Frames holding as many values as their cost allows (the most the budget
// admits), small to large: stored, and they cost within their charge. A few
// values more and the frame is refused.
TEST(FramesChargedForValues, AFrameAtItsValueLimitIsStoredWithinItsCharge)
{
    ProcessHeap::configure();
    for (const qsizetype length : { qsizetype(128) << 10, qsizetype(1) << 20, qsizetype(9400000) }) {
        const std::int64_t members = mostMembers(length);
        ASSERT_GT(members, 1000) << length;
        QByteArray body = pinOfValues(2, members, length);
        const qsizetype bodyLength = body.size();
        const std::int64_t values = CompanionFrameFootprint::countValues(body.constData(), body.size());
        const Outcome outcome = process(std::move(body));
        ASSERT_GE(outcome.cost, 0) << "the resident peak cannot be read";
        std::printf("%lld values, %lld bytes: %s; resident growth %.1f MiB, charged %.1f MiB\n",
            (long long)values, (long long)bodyLength, qPrintable(outcome.message), outcome.cost / 1048576.0,
            chargeOf(bodyLength) / 1048576.0);
        EXPECT_TRUE(outcome.stored) << length << ": " << outcome.message.toStdString();
        EXPECT_LE(outcome.cost, chargeOf(bodyLength) * 3 / 2 + (1 << 20))
            << length << " bytes holding " << values << " values cost " << outcome.cost << " bytes";

        const QByteArray over = pinOfValues(3, members + 6, bodyLength);
        EXPECT_FALSE(process(over).stored) << length;
    }
}

namespace {

// A frame shape the companion's pins can take: where the bytes go and how
// long each string is. Lengths are drawn from [min, max].
struct Shape
{
    const char *name;
    enum class Place { styles, outerHTML, stringArray, nested } place;
    int keyMin, keyMax; // styles: a member's key
    int textMin, textMax; // a member's value, an array's string, the nested arrays' leaves
    // escaped: \u escapes of non-ASCII; mixed: ASCII text, markup and escapes around an emoji
    enum class Letters { ascii, escaped, utf8, mixed } letters = Letters::ascii;
};

const Shape kShapes[] {
    { "many small members", Shape::Place::styles, 4, 12, 1, 6 },
    { "long values", Shape::Place::styles, 4, 12, 100, 499 },
    { "values at the value limit", Shape::Place::styles, 6, 8, 499, 500 },
    { "long keys", Shape::Place::styles, 60, 2000, 1, 4 },
    { "long keys and values", Shape::Place::styles, 100, 100, 500, 500 },
    { "values past every limit", Shape::Place::styles, 8, 8, 2000, 60000 },
    { "escaped values", Shape::Place::styles, 4, 12, 20, 300, Shape::Letters::escaped },
    { "UTF-8 values", Shape::Place::styles, 4, 12, 20, 300, Shape::Letters::utf8 },
    { "one long outerHTML", Shape::Place::outerHTML, 0, 0, 0, 0 },
    { "escaped outerHTML", Shape::Place::outerHTML, 0, 0, 0, 0, Shape::Letters::escaped },
    { "arrays of strings", Shape::Place::stringArray, 0, 0, 1, 300 },
    { "arrays of escaped strings", Shape::Place::stringArray, 0, 0, 1, 300, Shape::Letters::escaped },
    { "deep nesting", Shape::Place::nested, 0, 0, 1, 20 },
    // Page text that mixes ASCII with an emoji, escapes and markup: decoded as UTF-16 whole.
    { "mixed page text", Shape::Place::outerHTML, 0, 0, 0, 0, Shape::Letters::mixed },
};

const QByteArray kMixed("\xf0\x9f\x98\x80 \\\"\\\"&amp;<!--c-->");

QByteArray text(std::mt19937 &random, int min, int max, Shape::Letters letters)
{
    const int length = std::uniform_int_distribution<int>(min, max)(random);
    switch (letters) {
    case Shape::Letters::ascii:
        return QByteArray(length, char('a' + random() % 26));
    case Shape::Letters::escaped:
        return QByteArray("\\u00e9\\u4e2d").repeated((length + 1) / 2);
    case Shape::Letters::utf8:
        return QByteArray("\xc3\xa9\xe4\xb8\xad").repeated((length + 1) / 2);
    case Shape::Letters::mixed:
        return kMixed.repeated((length + 1) / 2);
    }
    return {};
}

// A pin of about `length` bytes in this shape.
QByteArray pinOfShape(const Shape &shape, qsizetype length, std::mt19937 &random)
{
    const QByteArray head
        = R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":5,"payload":{"index":7,)";
    QByteArray body;
    const auto room = [&] { return length - head.size() - body.size() - 64; };
    // A piece goes in only while the frame stays within `length`.
    const auto fits = [&](const QByteArray &piece) { return piece.size() < room(); };
    switch (shape.place) {
    case Shape::Place::styles: {
        body = R"("computedStyles":{)";
        for (int i = 0;; ++i) {
            const QByteArray member = (i ? ",\"" : "\"") + QByteArray::number(i)
                + text(random, shape.keyMin, shape.keyMax, Shape::Letters::ascii) + "\":\""
                + text(random, shape.textMin, shape.textMax, shape.letters) + '"';
            if (!fits(member))
                break;
            body += member;
        }
        body += '}';
        break;
    }
    case Shape::Place::outerHTML: {
        body = R"("outerHTML":")";
        const qsizetype size = std::max<qsizetype>(0, room());
        if (shape.letters == Shape::Letters::escaped)
            body += QByteArray("\\u00e9").repeated(size / 6);
        else if (shape.letters == Shape::Letters::mixed)
            body += kMixed.repeated(size / kMixed.size());
        else
            body += QByteArray(size, 'A');
        body += '"';
        break;
    }
    case Shape::Place::stringArray: {
        body = R"("extra":[)";
        for (int i = 0;; ++i) {
            const QByteArray item
                = (i ? ",\"" : "\"") + text(random, shape.textMin, shape.textMax, shape.letters) + '"';
            if (!fits(item))
                break;
            body += item;
        }
        body += ']';
        break;
    }
    case Shape::Place::nested: {
        // As deep as the parser takes, again and again.
        body = R"("extra":[)";
        for (int i = 0;; ++i) {
            const int depth = std::uniform_int_distribution<int>(8, 500)(random);
            const QByteArray tree = (i ? "," : "") + QByteArray(depth, '[') + '"'
                + text(random, shape.textMin, shape.textMax, Shape::Letters::ascii) + '"'
                + QByteArray(depth, ']');
            if (!fits(tree))
                break;
            body += tree;
        }
        body += ']';
        break;
    }
    }
    return head + body + "}}";
}

// True when the frame's cost is within what its length may take.
bool admitted(const QByteArray &body)
{
    const auto shape = CompanionFrameFootprint::shapeOf(body.constData(), body.size());
    return CompanionFrameFootprint::costOf(std::uint32_t(body.size()), shape)
        <= CompanionFrameFootprint::costAllowed(std::uint32_t(body.size()));
}

// The longest frame of this shape (drawn from `seed`) that is admitted, within
// 2%, between an admitted length and a refused one.
qsizetype longestAdmitted(const Shape &shape, std::uint32_t seed, qsizetype low, qsizetype high)
{
    while (high - low > low / 50) {
        const qsizetype middle = low + (high - low) / 2;
        std::mt19937 random(seed);
        if (admitted(pinOfShape(shape, middle, random)))
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace

// Frames of every shape, drawn from a fixed seed at sizes up to the largest
// frame, and the longest frame of each shape that is admitted (the most it
// may cost): each one is stored or refused with an answer that says why, and
// either way it never costs more than 1.5 x what it was charged.
TEST(FramesChargedForValues, EveryShapeCostsWithinItsCharge)
{
    ProcessHeap::configure();
    const qsizetype largest = CompanionFraming::kMaxFrameLength - 64;
    for (std::uint32_t index = 0; index < std::size(kShapes); ++index) {
        const Shape &shape = kShapes[index];
        const std::uint32_t seed = 77 + index;
        // Processes a frame of this length; true when its cost was within what it may take.
        const auto measure = [&](qsizetype length) {
            std::mt19937 random(seed);
            QByteArray body = pinOfShape(shape, length, random);
            EXPECT_LE(body.size(), qsizetype(CompanionFraming::kMaxFrameLength)) << shape.name;
            const bool withinItsCost = admitted(body);
            const qsizetype bodyLength = body.size();
            const Outcome outcome = process(std::move(body));
            EXPECT_GE(outcome.cost, 0) << "the resident peak cannot be read";
            const double ratio = double(outcome.cost) / double(chargeOf(bodyLength));
            std::printf("%-26s %9lld bytes: %-16.16s cost %6.1f MiB, charged %5.1f MiB, %.2f x\n", shape.name,
                (long long)bodyLength, qPrintable(outcome.message), outcome.cost / 1048576.0,
                chargeOf(bodyLength) / 1048576.0, ratio);
            EXPECT_TRUE(outcome.stored || outcome.message.startsWith(QStringLiteral("frame refused: ")))
                << shape.name << ": " << outcome.message.toStdString();
            EXPECT_LE(outcome.cost, chargeOf(bodyLength) * 3 / 2 + (1 << 20))
                << shape.name << ", " << bodyLength << " bytes: " << ratio << " x its charge";
            return withinItsCost;
        };
        // Small to the largest frame, and the longest one admitted short of the first refused of those.
        qsizetype lastAdmitted = 4096;
        std::optional<qsizetype> firstRefused;
        for (const qsizetype length : { qsizetype(64) << 10, qsizetype(1) << 20, largest }) {
            if (measure(length) && !firstRefused)
                lastAdmitted = length;
            else if (!firstRefused)
                firstRefused = length;
        }
        if (firstRefused)
            measure(longestAdmitted(shape, seed, lastAdmitted, *firstRefused));
    }
}

// What a frame may cost is what the budget is debited for it, for every
// length: never more than one frame may hold (the budget less its small-frame
// share), so an admitted frame's memory stays within the budget. Lengths from
// a fixed seed, every power of two and the edges, under the default budget
// and smaller ones.
TEST(FramesChargedForValues, NoFrameMayCostMoreThanOneFrameMayHold)
{
    std::mt19937 random(7701);
    std::vector<std::uint32_t> lengths { 0, 1, CompanionSocketLoop::kSmallFrameLength,
        CompanionSocketLoop::kSmallFrameLength + 1, CompanionFraming::kMaxFrameLength };
    for (int bit = 0; bit < 25; ++bit)
        lengths.push_back(std::min<std::uint32_t>(1u << bit, CompanionFraming::kMaxFrameLength));
    for (int i = 0; i < 2000; ++i)
        lengths.push_back(
            std::uniform_int_distribution<std::uint32_t>(0, CompanionFraming::kMaxFrameLength)(random));
    for (const std::int64_t budget : { CompanionFrameFootprint::kBudget, std::int64_t(32) << 20,
             std::int64_t(8) << 20, std::int64_t(2) << 20 }) {
        const std::int64_t largest = CompanionFrameFootprint::largestChargeWithin(budget);
        const CompanionFrameBudget frames(budget, budget - largest);
        EXPECT_LT(largest, budget);
        for (const std::uint32_t length : lengths) {
            const std::int64_t allowed = CompanionFrameFootprint::costAllowed(length, largest);
            ASSERT_LE(allowed, largest) << budget << " budget, " << length << " bytes";
            ASSERT_GE(allowed, std::min(largest, CompanionFrameFootprint::ofFrame(length)))
                << budget << " budget, " << length << " bytes";
            ASSERT_EQ(allowed, CompanionFrameFootprint::chargeOf(length, largest));
            // Whatever it is charged, a frame fits the budget alone.
            ASSERT_TRUE(frames.mayCharge(1, allowed, allowed)) << budget << " budget, " << length << " bytes";
        }
    }
}

namespace {

// The case as found: page text of an emoji, escapes and markup filling the
// largest frame cost about 62 MiB by the old reckoning, which allowed its
// length 65 MiB while the socket loop debited 60, and grew resident memory
// by 62-67 MiB, past the 64 MiB budget.
QByteArray mixedPageText(qsizetype length)
{
    const QByteArray head
        = R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":5,"payload":{"index":9,"visibleText":")";
    const QByteArray tail = "\"}}";
    return head + kMixed.repeated((length - head.size() - tail.size()) / kMixed.size()) + tail;
}

} // namespace

// A frame costing more than the most one frame may hold is refused before it
// is parsed, with the numbers; one within it is stored. No memory is sampled:
// the costs are reckoned, and EveryShapeCostsWithinItsCharge measures them.
TEST(FramesChargedForValues, AFramePastTheLargestChargeIsRefused)
{
    const QByteArray largest = mixedPageText(CompanionFraming::kMaxFrameLength - 64);
    const auto shape = CompanionFrameFootprint::shapeOf(largest.constData(), largest.size());
    const std::int64_t cost = CompanionFrameFootprint::costOf(std::uint32_t(largest.size()), shape);
    EXPECT_GT(cost, CompanionFrameFootprint::largestChargeWithin(CompanionFrameFootprint::kBudget));
    const Outcome refused = [&] {
        QTemporaryDir dir;
        const BrowserEvidenceSession session { QStringLiteral("S1"), dir.path() };
        BrowserEvidenceAdmission admission;
        admission.open(session, 0);
        const auto token = admission.admitFrame(1);
        Outcome outcome;
        outcome.message = BrowserFrameProcessor()
                              .process(largest, token, session, true, true, admission)
                              .response.message.value_or(QString());
        admission.finishFrame(*token, 2);
        return outcome;
    }();
    EXPECT_TRUE(refused.message.startsWith(QStringLiteral("frame refused: ")))
        << refused.message.toStdString();
    EXPECT_TRUE(refused.message.contains(QStringLiteral("more than the 60 MiB")))
        << refused.message.toStdString();

    // The longest such frame within the charge is stored.
    qsizetype low = 1 << 20;
    qsizetype high = largest.size();
    while (high - low > 4096) {
        const qsizetype middle = (low + high) / 2;
        const QByteArray body = mixedPageText(middle);
        const auto each = CompanionFrameFootprint::shapeOf(body.constData(), body.size());
        if (CompanionFrameFootprint::costOf(std::uint32_t(body.size()), each)
            <= CompanionFrameFootprint::costAllowed(std::uint32_t(body.size())))
            low = middle;
        else
            high = middle;
    }
    EXPECT_TRUE(process(mixedPageText(low)).stored) << low << " bytes";
}

// The companion's service under a smaller budget: its frames may cost what
// its socket loop charges them, not what the default budget would allow.
TEST(FramesChargedForValues, TheServiceRefusesWhatItsOwnBudgetCannotHold)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tdf-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service(socketPath);
    CompanionSocketLoop::Limits limits;
    limits.memoryBudget = 8LL << 20;
    service.setConnectionLimits(limits);
    service.start();
    ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
        << service.state().failureText.toStdString();

    // A pin of 3 MiB of page markup: about 12 MiB to parse and keep, within
    // its charge under the default budget, more than the 7.5 MiB one frame
    // may hold of 8.
    const QByteArray body
        = R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":5,"payload":{"index":9,"outerHTML":")"
        + QByteArray(qsizetype(3) << 20, 'A') + "\"}}";
    const auto shape = CompanionFrameFootprint::shapeOf(body.constData(), body.size());
    const std::int64_t cost = CompanionFrameFootprint::costOf(std::uint32_t(body.size()), shape);
    ASSERT_LE(cost, CompanionFrameFootprint::costAllowed(std::uint32_t(body.size())));
    ASSERT_GT(cost, CompanionFrameFootprint::largestChargeWithin(limits.memoryBudget));

    const auto answer = tandrel::test::whileServing<std::optional<QByteArray>>([&] {
        CompanionFrameClient client(socketPath);
        if (!client.connected())
            return std::optional<QByteArray>();
        // A frame the service never reads must fail the test, not hang it.
        const timeval patience { 60, 0 };
        // clock: a bound on the write, a state: it ends when the service takes the bytes
        ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        // clock: a bound on the read of the service's answer, a state: the read ends when it comes
        ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        client.sendFrame(body);
        return client.readFrame();
    });
    ASSERT_TRUE(answer) << "no answer";
    EXPECT_TRUE(answer->contains("frame refused: ")) << answer->left(400).toStdString();
    EXPECT_TRUE(answer->contains("more than the 7 MiB")) << answer->left(400).toStdString();
}

// Small pins keep coming on six connections while large pins on four more hold
// most of the budget: many more small frames are under way at once than the
// budget's small-frame reserve holds. Each frame holds as many values as its
// charge allows. Every frame is answered, stored or refused with a reason
// (none dropped or left waiting), and the process's resident memory grows
// within 1.5 x the budget the whole time.
TEST(FramesChargedForValues, ManySmallFramesBesideLargePinsStayWithinTheBudget)
{
    ProcessHeap::configure();
    QTemporaryDir dir(QStringLiteral("/tmp/tdf-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    const BrowserEvidenceSession session { QStringLiteral("S1"), dir.path() };
    BrowserCompanionService service(socketPath);
    CompanionSocketLoop::Limits limits;
    limits.memoryBudget = 16LL << 20;
    service.setConnectionLimits(limits);
    service.setSessionProvider([session] { return std::pair(std::optional(session), true); });
    service.providerValuesChanged();
    service.evidenceAdmission().open(session, MonotonicClock::uptimeSeconds());
    service.start();
    ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening)
        << service.state().failureText.toStdString();

    // All frames are made before memory is measured.
    std::vector<QByteArray> smallKinds;
    for (const qsizetype length : { qsizetype(4) << 10, qsizetype(16) << 10, qsizetype(60) << 10 })
        smallKinds.push_back(pinOfValues(4, mostMembers(length), length));
    const qsizetype largeLength = qsizetype(3) << 19;
    const QByteArray large = pinOfValues(5, mostMembers(largeLength), largeLength);
    for (const QByteArray &body : smallKinds)
        ASSERT_LE(body.size(), qsizetype(CompanionSocketLoop::kSmallFrameLength));
    ASSERT_GT(chargeOf(large.size()), limits.memoryBudget / 2) << "one large pin holds most of the budget";
    std::vector<std::vector<QByteArray>> connections;
    for (int c = 0; c < 4; ++c)
        connections.push_back({ large, large });
    for (int c = 0; c < 6; ++c) {
        std::vector<QByteArray> frames;
        for (int p = 0; p < 12; ++p)
            frames.push_back(smallKinds[std::size_t(c + p) % smallKinds.size()]);
        connections.push_back(std::move(frames));
    }

    std::atomic<int> stored = 0;
    std::atomic<int> refused = 0;
    std::vector<std::string> others;
    std::mutex othersLock;
    const std::int64_t growth = residentPeakGrowth([&] {
        const bool finished = tandrel::test::whileServing<bool>([&] {
            std::vector<std::future<void>> clients;
            for (const std::vector<QByteArray> &frames : connections) {
                clients.push_back(std::async(std::launch::async, [&, &frames = frames] {
                    CompanionFrameClient client(socketPath);
                    const timeval patience { 60, 0 };
                    // clock: a deadline for a service that stops answering; each answer is the state
                    ::setsockopt(client.fd(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
                    // clock: a deadline for a service that stops answering; each answer is the state
                    ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
                    for (const QByteArray &body : frames) {
                        // Header and body apart: a joined copy would count against the service.
                        const bool sent = client.connected()
                            && client.sendRaw(CompanionFrameClient::header(std::uint32_t(body.size())))
                            && client.sendRaw(body);
                        const std::optional<QByteArray> answer = sent ? client.readFrame() : std::nullopt;
                        if (answer && answer->contains("\"stored\""))
                            ++stored;
                        else if (answer && answer->contains("frame refused: "))
                            ++refused;
                        else {
                            const std::lock_guard lock(othersLock);
                            others.push_back(answer ? answer->left(300).toStdString() : "no answer");
                        }
                    }
                }));
            }
            for (auto &client : clients)
                client.get();
            return true;
        });
        EXPECT_TRUE(finished);
    });
    ASSERT_GE(growth, 0) << "the resident peak cannot be read";
    std::printf(
        "8 large pins and 72 small pins at once: %d stored, %d refused; resident growth %.1f MiB against "
        "a %lld MiB budget\n",
        int(stored), int(refused), growth / 1048576.0, (long long)(limits.memoryBudget >> 20));
    EXPECT_TRUE(others.empty()) << others.size()
                                << " frames not answered as stored or refused, first: " << others.front();
    EXPECT_EQ(stored + refused, 8 + 72);
    EXPECT_GE(stored, 72) << "small frames within their charge are stored";
    EXPECT_LE(growth, limits.memoryBudget * 3 / 2);
}
