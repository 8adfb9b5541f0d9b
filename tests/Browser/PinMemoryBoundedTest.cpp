#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionFraming.h"
#include "Browser/CompanionSocketLoop.h"
#include "Platform/ProcessHeap.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

// What a companion frame really costs while it is processed (decoded,
// scrubbed, stored), measured as the growth of this process's resident
// memory, stays within what the frame budget charges it: the budget's 64 MiB
// bound the memory of frames in processing within a small factor.
namespace {

std::int64_t statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The most resident memory `work` added at any moment, in bytes.
std::int64_t peakGrowth(const std::function<void()> &work)
{
    ProcessHeap::releaseFreePages();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" starts the peak anew from what is resident now.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const std::int64_t before = statusKiB("VmRSS:");
    work();
    return (statusKiB("VmHWM:") - before) * 1024;
}

QByteArray pinFrame(const QJsonObject &payload)
{
    return QJsonDocument(QJsonObject { { "schema", 1 }, { "kind", "pin" }, { "sessionID", "S1" },
                             { "timestamp", 5 }, { "payload", payload } })
        .toJson(QJsonDocument::Compact);
}

// A text of `bytes` UTF-8 bytes repeating `unit`.
QString repeated(const QString &unit, qsizetype bytes)
{
    const qsizetype unitBytes = unit.toUtf8().size();
    return unit.repeated(bytes / unitBytes);
}

struct FrameShape
{
    const char *name;
    std::function<QJsonObject(qsizetype)> payload;
};

const FrameShape kShapes[] = {
    { "outerHTMLOfOneLetter",
        [](qsizetype bytes) { return QJsonObject { { "index", 1 }, { "outerHTML", repeated("A", bytes) } }; } },
    { "outerHTMLOfTags",
        [](qsizetype bytes) {
            return QJsonObject { { "index", 2 }, { "outerHTML", repeated("<i a=b>x</i>", bytes) } };
        } },
    { "outerHTMLOfInputs",
        [](qsizetype bytes) {
            return QJsonObject { { "index", 3 },
                { "outerHTML", repeated("<input type=password value=s>", bytes) } };
        } },
    { "nonLatinText",
        [](qsizetype bytes) {
            return QJsonObject { { "index", 4 }, { "visibleText", repeated(QStringLiteral("\u00e9\u4e2d"), bytes) } };
        } },
    { "escapedQuotes",
        [](qsizetype bytes) { return QJsonObject { { "index", 5 }, { "outerHTML", repeated("\"", bytes / 2) } }; } },
    { "manyStyles",
        [](qsizetype bytes) {
            QJsonObject styles;
            for (qsizetype i = 0; i < bytes / 16; ++i)
                styles.insert(QString::number(i, 36), QStringLiteral("1"));
            return QJsonObject { { "index", 6 }, { "computedStyles", styles } };
        } },
    { "manyFields",
        [](qsizetype bytes) {
            QJsonObject payload { { "index", 7 } };
            for (qsizetype i = 0; i < bytes / 16; ++i)
                payload.insert(QString::number(i, 36), 1);
            return payload;
        } },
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
    const CompanionFrameBudget budget(64LL * 1024 * 1024, 4LL * 1024 * 1024);

    for (const FrameShape &shape : kShapes) {
        for (const qsizetype target : { qsizetype(1) << 20, qsizetype(CompanionFraming::kMaxFrameLength) - 4096 }) {
            QByteArray body = pinFrame(shape.payload(target * 7 / 8));
            ASSERT_LE(body.size(), CompanionFraming::kMaxFrameLength) << shape.name;
            const std::int64_t charge
                = budget.finalCharge(std::uint32_t(body.size()), CompanionSocketLoop::kFootprintPerByte);
            const qsizetype length = body.size();
            bool stored = false;
            const std::int64_t growth = peakGrowth([&] {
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
            // The measure counts whole pages and the allocator's own rounding:
            // a megabyte of slack.
            EXPECT_LE(cost, charge + (1 << 20))
                << shape.name << " of " << length << " bytes costs " << cost << " bytes, charged " << charge;
        }
    }
}
