#include "UI/Companion/BrowserCompanionStatusLook.h"

#include "UI/Companion/StatusColors.h"

BrowserCompanionStatusLook BrowserCompanionStatusLook::of(const BrowserCompanionConnectionState &state)
{
    using Kind = BrowserCompanionConnectionState::Kind;
    using Tone = LibraryStyle::Tone;
    BrowserCompanionStatusLook look;
    switch (state.kind) {
    case Kind::connected: {
        const bool labelled = state.extensionLabel && !state.extensionLabel->isEmpty();
        look = { QStringLiteral("Browser \u25CF"), QStringLiteral("globe.americas.fill"), Tone::green,
            labelled ? QStringLiteral("Browser Companion connected: ") + *state.extensionLabel
                     : QStringLiteral("Browser Companion is connected to a Chrome extension."),
            StatusColors::green(), QStringLiteral("Connected"), state.extensionLabel };
        break;
    }
    case Kind::failed:
        look = { QStringLiteral("Browser !"), QStringLiteral("globe.badge.chevron.backward"), Tone::red,
            QStringLiteral("Browser Companion error: ") + state.failureText, StatusColors::red(),
            QStringLiteral("Error"), state.failureText };
        break;
    case Kind::stopped:
        look = { QStringLiteral("Browser"), QStringLiteral("globe.badge.chevron.backward"), Tone::secondary,
            QStringLiteral("Browser Companion is not running."), StatusColors::gray(),
            QStringLiteral("Stopped"), std::nullopt };
        break;
    case Kind::listening:
        look = { QStringLiteral("Browser"), QStringLiteral("globe"), Tone::secondary,
            QStringLiteral("Browser Companion is waiting for a Chrome extension to connect."),
            StatusColors::yellow(), QStringLiteral("Waiting for extension"), std::nullopt };
        break;
    }
    return look;
}
