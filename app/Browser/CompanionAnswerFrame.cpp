#include "Browser/CompanionAnswerFrame.h"

#include "Core/TandrelJson.h"

#include <cstdint>
#include <cstring>

namespace CompanionAnswerFrame {

QByteArray encode(const BrowserCompanionResponse &response)
{
    constexpr qsizetype kHeaderSize = sizeof(std::uint32_t);
    const qsizetype textSize
        = response.message.value_or(QString()).size() + response.sessionID.value_or(QString()).size();
    QByteArray out;
    // Room for the members and their texts at the longest escaping (six bytes a unit).
    out.reserve(kHeaderSize + 96 + 6 * textSize);
    out.resize(kHeaderSize);
    // The members in the pretty encoder's order: keys ascending, two-space indent.
    out += "{\n  \"accepted\" : ";
    out += response.accepted ? "true" : "false";
    if (response.message) {
        out += ",\n  \"message\" : ";
        TandrelJson::appendString(out, *response.message);
    }
    if (response.recordingActive) {
        out += ",\n  \"recordingActive\" : ";
        out += *response.recordingActive ? "true" : "false";
    }
    if (response.sessionID) {
        out += ",\n  \"sessionID\" : ";
        TandrelJson::appendString(out, *response.sessionID);
    }
    out += "\n}";
    const auto length = static_cast<std::uint32_t>(out.size() - kHeaderSize);
    std::memcpy(out.data(), &length, sizeof length);
    return out;
}

} // namespace CompanionAnswerFrame
