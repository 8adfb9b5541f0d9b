#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionFrameBudget.h"
#include "Browser/CompanionFrameFootprint.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Support/ResidentPeak.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// Parsing a frame costs per JSON value, not only per byte: a frame is charged
// what its values cost, or refused before it is parsed when it holds more than
// its charge covers. Either way the resident memory it adds stays within its
// charge (within 1.5 x), so the 64 MiB budget bounds frames of any shape.
namespace {

using tandrel::test::residentPeakGrowth;

const CompanionFrameBudget kBudget(64LL * 1024 * 1024, 4LL * 1024 * 1024);

// As the socket loop charges a frame of this length.
std::int64_t chargeOf(qsizetype length)
{
    return std::min(
        kBudget.finalCharge(CompanionFraming::kMaxFrameLength, CompanionSocketLoop::kFootprintPerByte),
        CompanionFrameFootprint::ofFrame(std::uint32_t(length)));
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

// Frames holding as many values as their charge covers (the most the budget
// admits), small to large: stored, and they cost within their charge. One
// value more and the frame is refused.
TEST(FramesChargedForValues, AFrameAtItsValueLimitIsStoredWithinItsCharge)
{
    ProcessHeap::configure();
    for (const qsizetype length : { qsizetype(128) << 10, qsizetype(1) << 20, qsizetype(9400000) }) {
        const std::int64_t allowed = CompanionFrameFootprint::valuesAllowed(std::uint32_t(length));
        // The members' own values, less the few the rest of the pin holds.
        const std::int64_t fixed = CompanionFrameFootprint::countValues(
            pinOfValues(1, 0, 0).constData(), pinOfValues(1, 0, 0).size());
        const std::int64_t members = allowed - fixed - 2;
        QByteArray body = pinOfValues(2, members - members % 2, length);
        ASSERT_LE(body.size(), length + 16) << "the values do not fit in " << length << " bytes";
        const qsizetype bodyLength = body.size();
        const std::int64_t values = CompanionFrameFootprint::countValues(body.constData(), body.size());
        ASSERT_LE(values, CompanionFrameFootprint::valuesAllowed(std::uint32_t(bodyLength)));
        ASSERT_GE(values, CompanionFrameFootprint::valuesAllowed(std::uint32_t(bodyLength)) - 4);
        const Outcome outcome = process(std::move(body));
        ASSERT_GE(outcome.cost, 0) << "the resident peak cannot be read";
        std::printf("%lld values, %lld bytes: %s; resident growth %.1f MiB, charged %.1f MiB\n",
            (long long)values, (long long)bodyLength, qPrintable(outcome.message), outcome.cost / 1048576.0,
            chargeOf(bodyLength) / 1048576.0);
        EXPECT_TRUE(outcome.stored) << length << ": " << outcome.message.toStdString();
        EXPECT_LE(outcome.cost, chargeOf(bodyLength) * 3 / 2 + (1 << 20))
            << length << " bytes holding " << values << " values cost " << outcome.cost << " bytes";

        const QByteArray over = pinOfValues(3, members - members % 2 + 6, bodyLength);
        EXPECT_FALSE(process(over).stored) << length;
    }
}
