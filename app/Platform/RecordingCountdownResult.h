#pragma once

// How the start countdown ended: ran out, skipped with Space, or cancelled
// with Escape (also at once when another countdown is already showing).
enum class RecordingCountdownResult { completed, skipped, cancelled };
