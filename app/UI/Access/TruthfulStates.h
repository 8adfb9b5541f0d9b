#pragma once

// Every control and every row says what is true of it to a screen reader,
// where Qt's own interfaces say more:
// - the keyboard focus is in one place. Qt calls a control focused when the
//   control it hands the focus to has it (a tab page's tab bar, a button
//   box's default button), the control under an open menu focused beside the
//   menu's item, and a list's or tree's current row focused while the keys
//   are in another control: a reader then finds two or three things focused
//   and may speak the wrong one;
// - a tree's row says it opens only when it has rows under it (Qt asks the
//   model whether it might have some), and collapsed while they do not show.
// - the keys coming back to a web page are told on the page's part that has
//   them, not on the unnamed widget that shows the page;
// - a control kept under the keys while out of use (see OutOfUse) is
//   unavailable, and busy while its work runs.
// Each widget is read through a layer that keeps Qt's answers except those.
namespace TruthfulStates {

// Once per application, before the first widget is read; later calls do nothing.
void installEverywhere();

} // namespace TruthfulStates
