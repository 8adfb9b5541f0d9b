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
        if (result.shouldRedactKeys)
            result.redactionReason = KeyRedactionReason::secureField;
    } else {
        result.applicationInaccessible = !reading.onAccessibilityBus;
        result.shouldRedactKeys = result.applicationInaccessible || isKnownElectronApp(*reading.application);
        if (result.applicationInaccessible)
            result.redactionReason = KeyRedactionReason::noAccessibility;
        else if (result.shouldRedactKeys)
            result.redactionReason = KeyRedactionReason::unknownFocus;
    }
    return result;
}

namespace {

void hide(FocusSnapshot &snapshot, KeyRedactionReason reason, bool elementReceivesKey)
{
    snapshot.shouldRedactKeys = true;
    snapshot.redactionReason = snapshot.redactionReason
        ? KeyRedactionReasons::weightier(*snapshot.redactionReason, reason)
        : reason;
    if (!elementReceivesKey)
        snapshot.ax.reset();
}

} // namespace

FocusSnapshot snapshotForKey(const FocusReading &reading, const CapturedInput &key)
{
    FocusSnapshot result = snapshot(reading);
    if (key.keyboardGrabbed)
        hide(result, KeyRedactionReason::keyboardGrab, false);
    // A focus that hides keys by itself says why; otherwise the element must be
    // known to receive the key.
    else if (!result.shouldRedactKeys
        && (!reading.application || !result.ax || key.targetProcess <= 0
            || key.targetProcess != reading.application->pid))
        hide(result, KeyRedactionReason::unknownFocus, false);
    return result;
}

FocusSnapshot stricter(FocusSnapshot first, const FocusSnapshot &second)
{
    if (!second.shouldRedactKeys)
        return first;
    if (!first.shouldRedactKeys) {
        first.shouldRedactKeys = true;
        first.redactionReason = second.redactionReason;
        return first;
    }
    if (second.redactionReason)
        first.redactionReason = first.redactionReason
            ? KeyRedactionReasons::weightier(*first.redactionReason, *second.redactionReason)
            : second.redactionReason;
    return first;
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

namespace {

// A snapshot that hides keys without naming why still tells it by what it saw.
std::optional<KeyRedactionReason> reasonOf(const FocusSnapshot &focus)
{
    if (focus.redactionReason)
        return focus.redactionReason;
    if (focus.ax && focus.ax->isSecure)
        return KeyRedactionReason::secureField;
    if (focus.applicationInaccessible)
        return KeyRedactionReason::noAccessibility;
    return std::nullopt;
}

} // namespace

std::optional<KeyRedactionReason> redactionReason(const CapturedInput &input, const FocusSnapshot &atHandling)
{
    if (!shouldRedactKey(input, atHandling))
        return std::nullopt;
    std::optional<KeyRedactionReason> reason;
    for (const FocusSnapshot *focus : { input.focusAtEvent ? &*input.focusAtEvent : nullptr, &atHandling }) {
        if (!focus)
            continue;
        // A secret field seen at either moment counts, even when only the other hid the key.
        const auto seen = focus->shouldRedactKeys
            ? reasonOf(*focus)
            : (focus->ax && focus->ax->isSecure ? std::optional(KeyRedactionReason::secureField)
                                                : std::nullopt);
        if (seen)
            reason = reason ? KeyRedactionReasons::weightier(*reason, *seen) : *seen;
    }
    return reason;
}

QString loggedKeyName(const CapturedInput &input, const FocusSnapshot &atHandling)
{
    return shouldRedactKey(input, atHandling) ? marker : input.name;
}

} // namespace Redactor
