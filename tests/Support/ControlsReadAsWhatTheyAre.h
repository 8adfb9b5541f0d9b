#pragma once

#include <QStringList>

namespace tandrel::test {

// Controls of this application's shown windows that a screen reader is told
// are something they are not, read through the interfaces the accessibility
// bridge puts on the bus. One line each, naming the control:
// - a choice of one among several (a button of an exclusive group) read as a
//   check box or a toggle, which says each can be ticked on its own: it must
//   be a radio button or a page tab, and its group one Tab stop;
// - a check box that cannot be checked;
// - a control whose press does nothing (out of use, kept under the keys)
//   read as available, or still a Tab stop once the keys left it.
QStringList controlsNotReadAsWhatTheyAre();

} // namespace tandrel::test
