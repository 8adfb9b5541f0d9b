// What answering one 1 KiB pin frame costs on the companion's I/O thread outside
// a capture, step by step: decoding, the processor's whole answer, the answer's
// JSON and its framing. The relay's round trip is a few tens of microseconds, so
// each step here should stay around a microsecond.
#include "Browser/BrowserCompanionMessage.h"
#include "Browser/BrowserEvidenceAdmission.h"
#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionAnswerFrame.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray pinBody(int size)
{
    QByteArray body = R"({"schema":1,"kind":"pin","timestamp":1,"payload":{"selector":")";
    body += QByteArray(size - body.size() - 3, 'a');
    body += R"("}})";
    return body;
}

void BM_DecodePin(benchmark::State &state)
{
    const QByteArray body = pinBody(1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(BrowserCompanionMessage::decode(body));
}
BENCHMARK(BM_DecodePin);

void BM_ProcessPinOutsideCapture(benchmark::State &state)
{
    const QByteArray body = pinBody(1024);
    BrowserFrameProcessor processor;
    BrowserEvidenceAdmission admission;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            processor.process(body, std::nullopt, std::nullopt, false, false, admission));
}
BENCHMARK(BM_ProcessPinOutsideCapture);

void BM_EncodeRefusal(benchmark::State &state)
{
    BrowserCompanionResponse response;
    response.accepted = false;
    response.message = QStringLiteral("no active browser capture session");
    response.recordingActive = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompanionAnswerFrame::encode(response));
}
BENCHMARK(BM_EncodeRefusal);

} // namespace

BENCHMARK_MAIN();
