#pragma once

class QButtonGroup;

// A row of buttons of which one is chosen (an exclusive group) is one Tab
// stop, on the chosen button, as a group of radio buttons is: Tab passes the
// others, and the arrow keys move the choice and the keys with it. Call
// again after adding buttons to the group.
namespace ChoiceOfOne {

void keepOneTabStop(QButtonGroup *group);

} // namespace ChoiceOfOne
