#pragma once

#include "Platform/ActiveAppObserver.h"

namespace tandrel::test {

class FakeActiveAppObserver final : public ActiveAppObserver
{
public:
    ActivatedApplication frontmost;
    bool running = false;

    void start() override { running = true; }
    void stop() override { running = false; }
    ActivatedApplication frontmostApplication() override { return frontmost; }

    // Like the desktop: reports only while started.
    void activate(const std::optional<QString> &name, bool isThisProcess = false)
    {
        frontmost = ActivatedApplication { name, std::nullopt, isThisProcess };
        if (running)
            emit applicationActivated(frontmost);
    }
};

} // namespace tandrel::test
