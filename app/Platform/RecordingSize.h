#pragma once

// The pixel size a screen is recorded at: at most 1920 wide, aspect kept,
// both sides even because H.264 in yuv420p cannot encode odd sizes.
struct RecordingSize
{
    int width = 2;
    int height = 2;

    static RecordingSize forDisplay(int displayWidth, int displayHeight);

    bool operator==(const RecordingSize &) const = default;
};
