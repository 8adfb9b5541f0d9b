#pragma once

#include "Platform/InputEventSource.h"

namespace tandrel::test {

// An input listener the test presses keys and buttons through.
class FakeInputEventSource final : public InputEventSource
{
public:
    bool refuses = false;
    bool running = false;
    int starts = 0;

    bool start() override
    {
        ++starts;
        running = !refuses;
        return running;
    }
    void stop() override { running = false; }

    void deliver(const CapturedInput &input) { emit inputCaptured(input); }
};

} // namespace tandrel::test
