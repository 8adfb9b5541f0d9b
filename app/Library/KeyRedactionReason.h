#pragma once

#include "Library/Event.h"

#include <QString>

#include <optional>

// Why a key press was logged as the redaction marker instead of its name. The
// documents word the step after it: a secret field is sensitive input, the
// others are typing that could not be recorded.
enum class KeyRedactionReason {
    // The focused element is a password field.
    secureField,
    // The application is not on the accessibility bus: no field can be read.
    noAccessibility,
    // The element that receives the key is unknown, or belongs to another
    // application than the one holding the input focus.
    unknownFocus,
    // Another program held a keyboard grab (a passphrase prompt, a locker).
    keyboardGrab,
};

// Kept in the key event's "meta" under this key, so that readers that do not
// know it read the event as before.
namespace KeyRedactionReasons {

inline const QString metaKey = QStringLiteral("redaction");

QString rawValue(KeyRedactionReason reason);
std::optional<KeyRedactionReason> fromRawValue(const QString &raw);

// The reason a key event records; absent for events logged before reasons
// were kept, and for keys that were not hidden.
std::optional<KeyRedactionReason> of(const Event &event);
// Sets the reason into the event's meta, keeping what else is there.
void record(Event &event, KeyRedactionReason reason);

// The weightier of two reasons: a grab says where the keys went whatever the
// focus was; a secret field outweighs not knowing the field.
KeyRedactionReason weightier(KeyRedactionReason a, KeyRedactionReason b);

} // namespace KeyRedactionReasons
