#pragma once

#include "Platform/FocusReading.h"
#include "Platform/CapturedInput.h"
#include "Platform/DesktopApplication.h"
#include "Platform/FocusSnapshot.h"

#include <QSet>
#include <QString>

#include <optional>

// Decides what of the focus goes into the event log and whether key names must
// be hidden. Pure: the platform readers supply a FocusReading.
namespace Redactor {

// Logged in place of a key name typed into a field that must not be logged.
inline const QString marker = QStringLiteral("[REDACTED]");

// Electron applications that often expose no focused element: with one of
// them in front and nothing readable, keys are hidden as if typed into a
// password field. Keyed by desktop-file id and by WM_CLASS (instance or class),
// compared exactly.
const QSet<QString> &knownElectronAppIds();
bool isKnownElectronApp(const DesktopApplication &application);

// The snapshot of one moment: with no application every field is absent and
// nothing is hidden; with a readable element keys are hidden exactly when it
// is secure; without one, when the application is listed or is not on the
// accessibility bus at all (nothing could tell a password field from another).
FocusSnapshot snapshot(const FocusReading &reading);

// The element's readable label: its name, else its description, else its
// placeholder; an absent value falls through, an empty one does not.
std::optional<QString> label(const std::optional<QString> &name, const std::optional<QString> &description,
    const std::optional<QString> &placeholder);

// The stamp of one key press as it is read, failing closed: the key keeps its
// name only when the element that receives it is known, belongs to the
// application holding the X input focus (the press's target process) and is
// not secret. Otherwise it is hidden with its reason; when the element is not
// where the key went (a grab, another process) it is left out.
FocusSnapshot snapshotForKey(const FocusReading &reading, const CapturedInput &key);

// One stamp from two of the same press: hidden when either is, for the
// weightier reason.
FocusSnapshot stricter(FocusSnapshot first, const FocusSnapshot &second);

// A key is hidden when the focus it was typed into (taken when the press was
// read) or the focus when it is handled says so: the press may be handled
// after the focus has left a password field, or be read before the focus
// change that sent it there was reported.
bool shouldRedactKey(const CapturedInput &input, const FocusSnapshot &atHandling);

// Why the key is hidden, when it is and a reason is known: the weightier of
// the two snapshots' reasons, else a secret field either saw.
std::optional<KeyRedactionReason> redactionReason(
    const CapturedInput &input, const FocusSnapshot &atHandling);

// The key name as the log shows it: the marker when hidden.
QString loggedKeyName(const CapturedInput &input, const FocusSnapshot &atHandling);

} // namespace Redactor
