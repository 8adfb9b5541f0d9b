#pragma once

#include "Browser/BrowserCompanionResponse.h"

#include <QByteArray>

// The framed answer to one request: its length, then the response's pretty JSON,
// byte for byte what TandrelJson::encodePretty(response.toJson()) writes. Written
// straight into one buffer: building a JSON object for four members cost more
// than the rest of a small frame's answer.
namespace CompanionAnswerFrame {

QByteArray encode(const BrowserCompanionResponse &response);

} // namespace CompanionAnswerFrame
