#pragma once

class QToolBar;

// A tool bar whose buttons a person reaches with Tab, as the other buttons of
// the window: Qt makes the buttons it creates for actions unfocusable, which
// leaves a keyboard-only user without them. A click still takes no focus.
namespace ToolbarFocus {

void reachByTab(QToolBar *toolbar);

} // namespace ToolbarFocus
