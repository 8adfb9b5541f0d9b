#pragma once

#include <functional>

// The installation the engine hands over when the relaunch is postponed:
// `install` performs it; `abandon` ends the update run without installing,
// for when the installation will never be run.
struct PostponedInstall
{
    std::function<void()> install;
    std::function<void()> abandon;
};
