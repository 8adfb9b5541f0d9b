#pragma once

#include "Library/Event.h"

#include <QString>

#include <optional>

// Typed reads of an event's meta values, which the log keeps as text.
namespace EventMeta {

std::optional<QString> text(const Event &event, const QString &key);
// Base-10 only: an optional sign and digits, fitting 64 bits; anything else is absent.
std::optional<qint64> parseInteger(const QString &text);
std::optional<qint64> integer(const Event &event, const QString &key);

} // namespace EventMeta
