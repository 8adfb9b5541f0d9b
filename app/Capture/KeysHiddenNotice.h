#pragma once

#include "Library/KeyRedactionReason.h"
#include "Platform/FocusSnapshot.h"

#include <QString>

#include <optional>

// The line that tells the user, while recording, that keys are not being
// recorded and why. Keys hidden because the field is secret need no notice:
// that is what the user expects.
namespace KeysHiddenNotice {

std::optional<QString> text(KeyRedactionReason reason, const FocusSnapshot &focus);

// Whose keys are hidden: a window that names no application is described by
// its title, else plainly, never as "?".
QString subject(const FocusSnapshot &focus);

} // namespace KeysHiddenNotice
