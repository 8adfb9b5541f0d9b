#pragma once

class QWidget;

// Qt tells a screen reader that a control has the focus when its focus is
// cleared, as it leaves it: the reader then speaks the control being left
// once more on the way to the next one.
namespace QuietFocus {

// Takes the focus off `widget` without that word to a reader; every other
// change the clearing causes is told as usual.
void clear(QWidget *widget);

// The person is on the way from `left` to somewhere else (a question over
// its window answered with Save or Discard as Ctrl+1…4 leave an editor): a
// focus Qt gives back to `left` as the question closes and its window comes
// back is not told. That ends once the keys land on another control, `left`
// goes away or out of sight, the person presses a key, or letGo is called.
void holdBack(QWidget *left);
// The answer kept the person where they were after all (a save that
// failed): the hold ends, and if `left` has the keys, the reader is told.
void letGo();

} // namespace QuietFocus
