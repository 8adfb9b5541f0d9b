#pragma once

// The user's answer to an update found or ready to install. The driver only
// ever gives install or dismiss.
enum class UpdateChoice { install, dismiss, skip };
