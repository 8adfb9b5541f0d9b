#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionFrameFootprint.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Support/ResidentPeak.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

// What a companion frame really costs while it is processed (decoded,
// scrubbed, stored), measured as the growth of this process's resident
// memory, stays within what the frame budget charges it: the budget's 64 MiB
// bound the memory of frames in processing within a small factor.
namespace {

using namespace tandrel::test;

// A pin frame whose payload holds `members` (JSON text) beside its index.
QByteArray pinFrame(int index, const QByteArray &members)
{
    return R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":5,"payload":{"index":)"
        + QByteArray::number(index) + "," + members + "}}";
}

// `unit` repeated to about `bytes` bytes.
QByteArray repeated(const QByteArray &unit, qsizetype bytes)
{
    return unit.repeated(bytes / unit.size());
}

struct FrameShape
{
    const char *name;
    std::function<QByteArray(qsizetype)> members;
};

// The text shapes pins really have: one long page text, plain, markup, forms,
// non-Latin, escaped.
const FrameShape kShapes[] = {
    { "outerHTMLOfOneLetter",
        [](qsizetype bytes) { return R"("outerHTML":")" + repeated("A", bytes) + "\""; } },
    { "outerHTMLOfTags",
        [](qsizetype bytes) { return R"("outerHTML":")" + repeated("<i a=b>x</i>", bytes) + "\""; } },
    { "outerHTMLOfInputs",
        [](qsizetype bytes) {
            return R"("outerHTML":")" + repeated("<input type=password value=s>", bytes) + "\"";
        } },
    { "nonLatinVisibleText",
        [](qsizetype bytes) {
            return R"("visibleText":")" + repeated("\u00e9\u4e2d \xc3\xa9", bytes) + "\"";
        } },
    { "escapedQuotes", [](qsizetype bytes) { return R"("outerHTML":")" + repeated("\\\"", bytes) + "\""; } },
};

} // namespace

TEST(PinMemoryBounded, AFrameCostsNoMoreThanItsChargeOfTheBudget)
{
    ProcessHeap::configure(); // as Tandrel's own start-up does
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const BrowserEvidenceSession session { QStringLiteral("S1"), dir.path() };
    BrowserEvidenceAdmission admission;
    admission.open(session, 0);
    BrowserFrameProcessor processor;

    for (const FrameShape &shape : kShapes) {
        for (const qsizetype target : { qsizetype(64) << 10, qsizetype(1) << 20,
                 qsizetype(CompanionFraming::kMaxFrameLength) - 4096 }) {
            QByteArray body = pinFrame(1, shape.members(target * 7 / 8));
            ASSERT_LE(body.size(), CompanionFraming::kMaxFrameLength) << shape.name;
            // As the socket loop charges it.
            const std::int64_t charge = CompanionFrameFootprint::chargeOf(std::uint32_t(body.size()));
            const qsizetype length = body.size();
            bool stored = false;
            const std::int64_t growth = residentPeakGrowth([&] {
                const auto token = admission.admitFrame(1);
                const auto result = processor.process(std::move(body), token, session, true, true, admission);
                admission.finishFrame(*token, 2);
                stored = result.response.message == QStringLiteral("stored");
            });
            ASSERT_GE(growth, 0) << "the resident peak cannot be read";
            // The frame's own bytes were resident before, as in the socket loop.
            const std::int64_t cost = length + growth;
            std::printf("%-22s %9lld bytes: resident growth %6.1f MiB, charged %6.1f MiB\n", shape.name,
                (long long)length, cost / 1048576.0, charge / 1048576.0);
            EXPECT_TRUE(stored) << shape.name;
            // Within a small factor: the measure counts whole pages, the
            // allocator's own rounding and a worker's first use of its heap.
            EXPECT_LE(cost, charge * 3 / 2 + (1 << 20))
                << shape.name << " of " << length << " bytes costs " << cost << " bytes, charged " << charge;
        }
    }
}
