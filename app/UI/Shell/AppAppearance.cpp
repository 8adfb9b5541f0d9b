#include "UI/Shell/AppAppearance.h"

#include <QSettings>

namespace AppAppearances {

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

QString displayName(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("System");
    case AppAppearance::light:
        return QStringLiteral("Light");
    case AppAppearance::dark:
        return QStringLiteral("Dark");
    }
    return QStringLiteral("System");
}

std::optional<AppAppearance> fromRawValue(const QString &raw)
{
    for (AppAppearance appearance : all) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

AppAppearance stored()
{
    const QString raw = QSettings().value(QLatin1String(settingsKey), QStringLiteral("system")).toString();
    return fromRawValue(raw).value_or(AppAppearance::system);
}

void store(AppAppearance appearance)
{
    QSettings().setValue(QLatin1String(settingsKey), rawValue(appearance));
}

} // namespace AppAppearances
