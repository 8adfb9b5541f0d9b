#pragma once

#include "Permissions/PermissionPane.h"
#include "Platform/SoundServerState.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// What a permission request shows when Linux has no prompt of its own: the
// sound settings for the microphone, otherwise a short explanation of what
// to turn on or install.
namespace PermissionHelp {

struct SoundSettingsCommand
{
    QString program;
    QStringList arguments;
};

QString title(PermissionPane pane);
// The microphone's follows the sound server's state `server`, as the voice
// banner does (MicrophoneMissing).
QString explanation(PermissionPane pane, SoundServerState server = SoundServerState::running);
// What the checklist row checks on this system, in a few words.
QString checks(PermissionPane pane);
// What to do while the check fails: the row shows it until the check passes.
QString remedy(PermissionPane pane);
// The first sound-settings program found on PATH, if any.
std::optional<SoundSettingsCommand> soundSettingsCommand();

// Opens the help for `pane` beside `parent` (no modal loop). The microphone's
// is the desktop's sound settings only while a sound server runs: without one
// (or with one Tandrel cannot reach) nothing in them helps, so the
// explanation shows instead.
void open(PermissionPane pane, QWidget *parent, SoundServerState server = SoundServerState::running);

} // namespace PermissionHelp
