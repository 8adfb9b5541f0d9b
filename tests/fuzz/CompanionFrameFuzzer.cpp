// libFuzzer target: a byte stream as it arrives on the companion socket is cut
// into frames and every body goes through decoding and the frame processor,
// admitted into a session folder in a temp directory; every answer's frame is
// the pretty JSON encoder's, byte for byte.
#include "Browser/BrowserEvidenceAdmission.h"
#include "Browser/BrowserFrameProcessor.h"
#include "Browser/CompanionAnswerFrame.h"
#include "Browser/CompanionFraming.h"
#include "Core/TandrelJson.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    static BrowserEvidenceAdmission admission;
    static const BrowserFrameProcessor processor;
    const BrowserEvidenceSession session { QStringLiteral("fuzz"), folder.path() };
    admission.open(session, 0);

    const QByteArray stream(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    qsizetype offset = 0;
    while (stream.size() - offset >= 4) {
        const auto length = CompanionFraming::admissibleLength(stream.constData() + offset);
        if (!length || stream.size() - offset - 4 < static_cast<qsizetype>(*length))
            break;
        const QByteArray body = stream.mid(offset + 4, *length);
        offset += 4 + *length;
        const auto token = admission.admitFrame(1);
        const auto result = processor.process(body, token, session, true, false, admission);
        if (token)
            admission.finishFrame(*token, 2);
        // The same frame outside a capture, as the socket thread answers it itself.
        const auto outside = processor.process(body, std::nullopt, std::nullopt, false, true, admission);
        for (const BrowserCompanionResponse &response : { result.response, outside.response }) {
            if (!response.message)
                __builtin_trap(); // every answer carries a status text
            if (CompanionAnswerFrame::encode(response)
                != CompanionFraming::frame(TandrelJson::encodePretty(response.toJson())))
                __builtin_trap();
        }
    }
    return 0;
}
