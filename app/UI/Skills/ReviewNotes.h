#pragma once

#include <QString>

#include <optional>

namespace ReviewNotes {

// The notes a decision stores: the draft without white space and line
// breaks at its ends; nothing when nothing remains, which removes stored notes.
std::optional<QString> normalized(const QString &draft);

} // namespace ReviewNotes
