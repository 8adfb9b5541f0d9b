#include "Platform/Redactor.h"

namespace Redactor {

const QSet<QString> &knownElectronAppIds()
{
    // Slack, Discord, Visual Studio Code, Atom, Notion and Obsidian under the
    // names their Linux packages (deb, Flatpak, Snap) use.
    static const QSet<QString> ids {
        QStringLiteral("slack"),
        QStringLiteral("Slack"),
        QStringLiteral("com.slack.Slack"),
        QStringLiteral("discord"),
        QStringLiteral("Discord"),
        QStringLiteral("com.discordapp.Discord"),
        QStringLiteral("code"),
        QStringLiteral("Code"),
        QStringLiteral("com.visualstudio.code"),
        QStringLiteral("code_code"),
        QStringLiteral("atom"),
        QStringLiteral("Atom"),
        QStringLiteral("notion-app"),
        QStringLiteral("Notion"),
        QStringLiteral("notion"),
        QStringLiteral("obsidian"),
        QStringLiteral("md.obsidian.Obsidian"),
    };
    return ids;
}

bool isKnownElectronApp(const DesktopApplication &application)
{
    const auto &ids = knownElectronAppIds();
    for (const auto *value :
        { &application.desktopId, &application.wmClassInstance, &application.wmClassName }) {
        if (*value && ids.contains(**value))
            return true;
    }
    return false;
}

FocusSnapshot snapshot(const FocusReading &reading)
{
    FocusSnapshot result;
    if (!reading.application)
        return result;
    result.app = reading.application->name;
    result.window = reading.window;
    result.url = reading.url;
    if (reading.element) {
        result.ax = reading.element;
        result.shouldRedactKeys = reading.element->isSecure;
    } else {
        result.applicationInaccessible = !reading.onAccessibilityBus;
        result.shouldRedactKeys = result.applicationInaccessible || isKnownElectronApp(*reading.application);
    }
    return result;
}

std::optional<QString> label(const std::optional<QString> &name, const std::optional<QString> &description,
    const std::optional<QString> &placeholder)
{
    if (name)
        return name;
    if (description)
        return description;
    return placeholder;
}

bool shouldRedactKey(const CapturedInput &input, const FocusSnapshot &atHandling)
{
    if (input.focusAtEvent && input.focusAtEvent->shouldRedactKeys)
        return true;
    return atHandling.shouldRedactKeys;
}

QString loggedKeyName(const CapturedInput &input, const FocusSnapshot &atHandling)
{
    return shouldRedactKey(input, atHandling) ? marker : input.name;
}

} // namespace Redactor
