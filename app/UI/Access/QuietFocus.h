#pragma once

class QWidget;

// Qt tells a screen reader that a control has the focus when its focus is
// cleared, as it leaves it: the reader then speaks the control being left
// once more on the way to the next one.
namespace QuietFocus {

// Takes the focus off `widget` without that word to a reader; every other
// change the clearing causes is told as usual.
void clear(QWidget *widget);

} // namespace QuietFocus
