#pragma once

#include "Platform/RecordingCountdownResult.h"

#include <QFuture>

// The 3-2-1 start countdown (installed by the UI). Resolves on the main thread;
// cancelled at once when a countdown is already showing.
class CountdownPresenter
{
public:
    virtual ~CountdownPresenter() = default;
    virtual QFuture<RecordingCountdownResult> run(int seconds) = 0;
};
