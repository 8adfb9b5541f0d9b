#pragma once

// Whether the document may be built after the browser-evidence drain.
enum class CaptureOutputDisposition { build, withhold };
