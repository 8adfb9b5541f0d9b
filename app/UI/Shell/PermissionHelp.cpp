#include "UI/Shell/PermissionHelp.h"

#include "Platform/MicrophoneMissing.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace PermissionHelp {

QString title(PermissionPane pane)
{
    switch (pane) {
    case PermissionPane::screenCapture:
        return QStringLiteral("Screen Recording");
    case PermissionPane::accessibility:
        return QStringLiteral("Accessibility");
    case PermissionPane::inputEvents:
        return QStringLiteral("Input Monitoring");
    case PermissionPane::microphone:
        return QStringLiteral("Microphone");
    case PermissionPane::speechRecognition:
        return QStringLiteral("Speech Recognition");
    }
    return QString();
}

QString explanation(PermissionPane pane, SoundServerState server)
{
    switch (pane) {
    case PermissionPane::screenCapture:
        return QStringLiteral(
            "Tandrel records the screen through the X11 display, and none is reachable. Start "
            "Tandrel in an X11 session (Xorg, or XWayland with DISPLAY set), then choose Check again.");
    case PermissionPane::accessibility:
        return QStringLiteral(
            "Tandrel reads the focused element through the desktop accessibility bus (AT-SPI), which "
            "is turned off. Turn on assistive technologies in your desktop's accessibility settings "
            "(GNOME: gsettings set org.gnome.desktop.interface toolkit-accessibility true), then "
            "choose Check again.");
    case PermissionPane::inputEvents:
        return QStringLiteral(
            "Tandrel records clicks and keystrokes through the X Input extension 2 (XInput2), which "
            "this display does not offer. Use an Xorg or XWayland session.");
    case PermissionPane::microphone:
        return MicrophoneMissing::reason(server);
    case PermissionPane::speechRecognition:
        return QStringLiteral(
            "On-device transcription needs the pocketsphinx US English model. Install it with "
            "\"sudo apt install pocketsphinx-en-us\", then choose Check again.");
    }
    return QString();
}

QString checks(PermissionPane pane)
{
    switch (pane) {
    case PermissionPane::screenCapture:
        return QStringLiteral("Checks for an X11 display to record (Xorg, or XWayland).");
    case PermissionPane::accessibility:
        return QStringLiteral("Checks that the desktop's accessibility bus (AT-SPI) is on.");
    case PermissionPane::inputEvents:
        return QStringLiteral("Checks that the display offers XInput2 input events.");
    case PermissionPane::microphone:
        return QStringLiteral("Checks for a microphone among the sound inputs.");
    case PermissionPane::speechRecognition:
        return QStringLiteral("Checks for the on-device speech model (pocketsphinx, US English).");
    }
    return QString();
}

QString remedy(PermissionPane pane)
{
    switch (pane) {
    case PermissionPane::screenCapture:
        return QStringLiteral("No X11 display is reachable: start Tandrel from an Xorg or XWayland session "
                              "(DISPLAY set).");
    case PermissionPane::accessibility:
        return QStringLiteral("Turn on assistive technologies in your desktop's accessibility settings; "
                              "without the bus, install the at-spi2-core package.");
    case PermissionPane::inputEvents:
        return QStringLiteral("This display has no XInput2: use an Xorg or XWayland session.");
    case PermissionPane::microphone:
        return MicrophoneMissing::reason(SoundServerState::running);
    case PermissionPane::speechRecognition:
        return QStringLiteral(
            "Install the pocketsphinx-en-us package (sudo apt install pocketsphinx-en-us).");
    }
    return QString();
}

std::optional<SoundSettingsCommand> soundSettingsCommand()
{
    const SoundSettingsCommand candidates[] = {
        { QStringLiteral("pavucontrol"), { QStringLiteral("--tab=4") } },
        { QStringLiteral("gnome-control-center"), { QStringLiteral("sound") } },
        { QStringLiteral("systemsettings"), { QStringLiteral("kcm_pulseaudio") } },
    };
    for (const SoundSettingsCommand &candidate : candidates) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty())
            return SoundSettingsCommand { path, candidate.arguments };
    }
    return std::nullopt;
}

void open(PermissionPane pane, QWidget *parent, SoundServerState server)
{
    if (pane == PermissionPane::microphone && server == SoundServerState::running) {
        if (const auto command = soundSettingsCommand()) {
            if (QProcess::startDetached(command->program, command->arguments))
                return;
        }
    }
    auto *box
        = new QMessageBox(QMessageBox::Information, title(pane), explanation(pane, server), QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace PermissionHelp
