#pragma once

#include "Library/Session.h"

#include <QString>

#include <optional>

class LibraryModel;

// Lookups the library screens share.
namespace LibraryLookup {

// The recording from the model's list, else the one whose folder exists on
// disk (not yet listed); none when neither has it.
std::optional<Session> findSession(const LibraryModel &library, const QString &id);

} // namespace LibraryLookup
