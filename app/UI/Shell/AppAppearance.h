#pragma once

#include <QString>

#include <array>
#include <optional>

// The appearance choice stored under the "appearance" key.
enum class AppAppearance { system, light, dark };

namespace AppAppearances {

inline constexpr std::array<AppAppearance, 3> all { AppAppearance::system, AppAppearance::light,
    AppAppearance::dark };

QString rawValue(AppAppearance appearance);
QString displayName(AppAppearance appearance);
// Exact, case-sensitive; anything else gives no case.
std::optional<AppAppearance> fromRawValue(const QString &raw);

// The stored choice; a missing or unknown value counts as system.
AppAppearance stored();
void store(AppAppearance appearance);

inline constexpr auto settingsKey = "appearance";

} // namespace AppAppearances
