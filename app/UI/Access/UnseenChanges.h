#pragma once

// A screen built or filled while it is out of sight (a screen made on its
// first visit, a dialog being put together) tells a screen reader of every
// name, tool tip, state and text it sets: hundreds of changes that no one can
// see. A reader weighs each one before it reads anything else, so the row or
// control the person just reached is heard seconds late, or not at all. What
// has never been shown is not told; it is read afresh as it shows. A widget
// that has been shown once keeps every change told, since a reader may keep
// what it read of it.
namespace UnseenChanges {

// Once per application, before windows are made; later calls do nothing.
void installEverywhere();

} // namespace UnseenChanges
