#pragma once

// Qt tells a screen reader of a field's new selection and caret (a field
// reached with Tab selects its text) before it tells that the field has the
// focus. Orca then moves to the field on the selection, silently, and drops
// the focus that follows: the Tab stop says nothing. A field's caret and
// selection are told after its focus instead, as they stand then.
namespace FocusBeforeCaret {

// Once per application, before windows are made; later calls do nothing.
void installEverywhere();

} // namespace FocusBeforeCaret
