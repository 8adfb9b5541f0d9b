#pragma once

#include "Support/AccessibleTree.h"

#include <QStringList>

namespace tandrel::test {

// What a screen-reader or keyboard user cannot get past in a tree read from
// the bus, one line each naming the element's role and path:
// - a control or row (button, toggle, radio, check box, combo box, text,
//   list item, table cell, tree item, menu item, link, ...) without a name,
//   or named only by its placeholder (one of `placeholders`);
// - anything unnamed that takes a Tab stop;
// - a picture without a name that is not hidden;
// - markup in a name or description;
// - a window that does not say what kind it is (frame, dialog, alert), or
//   has no name.
// - more than one element saying it has the keyboard focus, or none while a
//   window of the application is the active one (see focusFaults).
QStringList accessibilityFaults(const QList<AccessibleNode> &nodes, const QStringList &placeholders = {});

// The keyboard is in one place: exactly one element reports the focused
// state while a window of the application is active (a reader that finds
// two may speak the one the keys are not on). One line per fault, naming
// the elements.
QStringList focusFaults(const QList<AccessibleNode> &nodes);

} // namespace tandrel::test
