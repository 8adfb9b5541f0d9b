#include "Platform/ProcessHeap.h"
#include "Support/HelperProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Through a volatile pointer, so that the compiler cannot drop an unused block.
void *(*volatile allocate)(std::size_t) = std::malloc;

// The bytes each thread heap (not the main one) holds from the system, read
// from glibc's own report.
std::vector<std::size_t> threadHeapSizes()
{
    char *report = nullptr;
    std::size_t length = 0;
    FILE *stream = ::open_memstream(&report, &length);
    ::malloc_info(0, stream);
    std::fclose(stream);
    const QString text = QString::fromUtf8(report, qsizetype(length));
    std::free(report);
    std::vector<std::size_t> sizes;
    static const QRegularExpression heap(
        QStringLiteral(R"re(<heap nr="(\d+)">.*?<system type="current" size="(\d+)"/>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto match = heap.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (found.captured(1).toInt() > 0)
            sizes.push_back(found.captured(2).toULongLong());
    }
    return sizes;
}

std::size_t largestThreadHeapBytes()
{
    const auto sizes = threadHeapSizes();
    return sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
}

// A capture's pattern in a fresh process: a large block freed (a screenshot),
// then a worker thread that fills its heap with small blocks (a speech
// decoder's tables) and frees them before it ends. Prints what the thread
// heaps still hold and whether a screenshot-sized block still comes straight
// from the system.
int heapChurnMain(int, char **)
{
    ProcessHeap::configure();

    void *screenshot = allocate(24 * kMiB);
    std::memset(screenshot, 1, 24 * kMiB);
    std::free(screenshot);

    std::thread decoder([] {
        std::vector<void *> blocks;
        for (std::size_t made = 0; made < 40 * kMiB; made += 4096) {
            blocks.push_back(allocate(4096));
            std::memset(blocks.back(), 1, 4096);
        }
        for (void *block : blocks)
            std::free(block);
    });
    decoder.join();
    ProcessHeap::releaseFreePages();

    const std::size_t directBefore = ::mallinfo2().hblkhd;
    void *next = allocate(8 * kMiB);
    const bool direct = ::mallinfo2().hblkhd >= directBefore + 8 * kMiB;
    std::free(next);

    std::printf("retained=%zu direct=%d\n", largestThreadHeapBytes(), direct ? 1 : 0);
    return 0;
}

TANDREL_TEST_HELPER("process-heap-churn", heapChurnMain);

constexpr int kCaptureWorkers = 6;

// A capture's workers (encoders, decoders, screenshot writers) side by side,
// each in a heap of its own: each keeps a small block for later, then frees
// a few MB of working buffers made after it, which end at the top of its heap.
int workerHeapsMain(int, char **)
{
    ProcessHeap::configure();
    std::vector<void *> kept(kCaptureWorkers);
    std::vector<std::thread> workers;
    std::atomic<int> ready { 0 };
    for (int w = 0; w < kCaptureWorkers; ++w) {
        workers.emplace_back([&kept, &ready, w] {
            kept[size_t(w)] = allocate(256);
            std::vector<void *> buffers;
            for (std::size_t made = 0; made < 3 * kMiB + kMiB / 2; made += 4096) {
                buffers.push_back(allocate(4096));
                std::memset(buffers.back(), 1, 4096);
            }
            // All alive at once, so that no two share a heap.
            ++ready;
            while (ready.load() < kCaptureWorkers)
                std::this_thread::yield();
            for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
                std::free(*it);
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    ProcessHeap::releaseFreePages();
    const auto sizes = threadHeapSizes();
    std::printf("retained=%zu\n", std::accumulate(sizes.begin(), sizes.end(), std::size_t(0)));
    for (void *block : kept)
        std::free(block);
    return 0;
}

TANDREL_TEST_HELPER("process-heap-workers", workerHeapsMain);

// glibc raises its limits after the first large free and then never shrinks
// the top of a thread's heap, so each capture's worker threads used to keep
// tens of MB resident after the capture ended.
TEST(ProcessHeapTest, AThreadsFreedMemoryAndLargeBlocksGoBackAfterALargeFree)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("process-heap-churn"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral(R"(retained=(\d+) direct=(\d))")).match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    EXPECT_LT(match.captured(1).toULongLong(), ProcessHeap::kKeptTopBytes + 2 * kMiB) << output.toStdString();
    EXPECT_EQ(match.captured(2), QStringLiteral("1")) << output.toStdString();
}

// malloc_trim() hands back only the main heap's free top: each worker heap
// kept a free top just under the trim threshold, and a capture's half dozen
// workers kept tens of MB resident once it was over.
TEST(ProcessHeapTest, TheWorkersOfACaptureKeepLittleOnceTheyHaveFreedTheirBuffers)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("process-heap-workers"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(retained=(\d+))")).match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    // Each heap keeps its small block and at most the bound's free top.
    EXPECT_LT(match.captured(1).toULongLong(), kCaptureWorkers * (ProcessHeap::kKeptTopBytes + 128 * 1024))
        << output.toStdString();
}

} // namespace
