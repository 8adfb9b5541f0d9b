#pragma once

// The document a finished capture produces: process.md, the review brief
// (context.json + request.md) or the SOP (sop.json + sop.md).
enum class CaptureDocumentOutput { processDocument, feedbackDocument, sopDocument };
