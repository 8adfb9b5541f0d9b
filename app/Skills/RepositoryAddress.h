#pragma once

#include <QString>

#include <optional>

// Which repository addresses a review may clone, and in what form.
namespace RepositoryAddress {

// The address git may clone: an https, ssh or git URL with a host that cannot
// pass for an option, without a password (https and git: without any user
// info), so no token lands in the records or in .git/config. nullopt for
// anything else (no scheme, file:, ext::, http:, a local path).
std::optional<QString> cloneable(const QString &address);
// Whether the text parses as a URL with a scheme at all.
bool hasScheme(const QString &address);

} // namespace RepositoryAddress
