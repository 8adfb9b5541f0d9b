#pragma once

// Every tab bar tells the accessibility bus its tabs as a screen reader
// needs them: a page tab list named as the tab set is, each tab a page tab
// with its title, its selected state and its place under the list. Qt's own
// tabs answer -1 when asked where they sit, and Orca drops such an element
// as gone: a tab switched with the arrows was never spoken.
namespace TabsOnTheBus {

// Once per application; later calls do nothing.
void install();

// A tab bar the keys land on is told as its selected tab. Once per
// application, after every other watch of what the bus is told: those
// that must be the last before the bridge (a text change counted in
// characters) stay so.
void landOnTheSelectedTab();

} // namespace TabsOnTheBus
