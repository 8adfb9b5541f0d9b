#include "Capture/KeysHiddenNotice.h"

#include "Platform/ClickTarget.h"

namespace KeysHiddenNotice {

QString subject(const FocusSnapshot &focus)
{
    if (focus.app && !focus.app->trimmed().isEmpty())
        return *focus.app;
    if (focus.window && !focus.window->trimmed().isEmpty())
        return QStringLiteral("the window \u201C%1\u201D").arg(focus.window->trimmed());
    return QStringLiteral("an unnamed window");
}

std::optional<QString> text(KeyRedactionReason reason, const FocusSnapshot &focus)
{
    switch (reason) {
    case KeyRedactionReason::secureField:
        return std::nullopt;
    case KeyRedactionReason::noAccessibility:
        return QStringLiteral("keys hidden: ") + subject(focus) + QStringLiteral(" exposes no accessibility");
    case KeyRedactionReason::keyboardGrab:
        return QStringLiteral("keys hidden: another program holds the keyboard");
    case KeyRedactionReason::unknownFocus:
        if ((!focus.app || *focus.app == ClickTarget::desktopName()) && !focus.window)
            return QStringLiteral("keys hidden: no application has the focus");
        return QStringLiteral("keys hidden: the field that has the focus in ") + subject(focus)
            + QStringLiteral(" cannot be read");
    }
    return std::nullopt;
}

} // namespace KeysHiddenNotice
