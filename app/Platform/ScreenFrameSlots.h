#pragma once

#include <cstdint>
#include <optional>

// Places grabbed screen frames on the movie's grid of slots (one per frame
// interval) by the time each was captured, so that the movie keeps the wall
// clock's pace when grabbing or encoding falls behind the frame rate: a slot
// without a frame of its own holds the previous picture and counts as lost.
//
// The movie's time zero is a moment given by the caller (the capture's start,
// which every document's timecodes count from), or else the first frame's
// capture time. Frames taken before it are left out; the slots between it and
// the first frame have no picture of their own and count as lost.
//
// The grab device schedules its n-th frame n intervals after its first one and
// stamps each frame with the wall-clock time it was taken, never before its
// scheduled time. The grid follows that schedule's phase, so a machine that
// keeps up gets exactly one frame per slot; slot zero is the grid point nearest
// time zero.
class ScreenFrameSlots
{
public:
    // timeZeroUs: wall-clock microseconds; 0 for the first frame's capture time.
    explicit ScreenFrameSlots(int framesPerSecond, int64_t timeZeroUs = 0);

    // The slot for the next frame read from the device, captured at captureUs
    // (wall-clock microseconds, growing from frame to frame). None when its slot
    // already has a picture (a device catching up after a stall hands out frames
    // in quick succession) or comes before time zero: the frame is best left out.
    std::optional<int64_t> place(int64_t captureUs);
    // The slot for a repeat of the last picture so that the movie lasts until
    // stopUs; none when no frame was placed or the last one already reaches it.
    std::optional<int64_t> closingSlot(int64_t stopUs);

    int64_t intervalUs() const { return m_intervalUs; }
    // Time zero, in wall-clock microseconds (0 until known).
    int64_t originUs() const { return m_originUs; }
    // How long after time zero the first picture placed was taken, and the slots
    // before its own, which hold it (both 0 before it).
    int64_t firstPictureDelayMs() const { return m_firstPictureDelayUs / 1000; }
    int64_t slotsBeforeFirstPicture() const { return m_slotsBeforeFirstPicture; }
    int64_t framesLost() const { return m_framesLost; }
    // Frames taken more than one interval after the device's schedule, and the longest such lag.
    int64_t framesLate() const { return m_framesLate; }
    int64_t maximumLagMs() const { return m_maximumLagUs / 1000; }

private:
    int64_t slotAt(int64_t timeUs) const;

    int64_t m_intervalUs;
    int64_t m_reads = 0;
    int64_t m_originUs = 0;
    int64_t m_lastCaptureUs = 0;
    int64_t m_scheduleUs = 0; // the device's time for its first frame, as far as seen
    int64_t m_lastSlot = -1;
    int64_t m_firstPictureDelayUs = 0;
    int64_t m_slotsBeforeFirstPicture = 0;
    int64_t m_framesLost = 0;
    int64_t m_framesLate = 0;
    int64_t m_maximumLagUs = 0;
};
