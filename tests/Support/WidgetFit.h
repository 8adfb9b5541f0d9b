#pragma once

#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace tandrel::test {

// The controls of `window` a user cannot reach whole: each visible button,
// check box, field or editor that does not sit inside a scroll area and whose
// rectangle is not wholly inside the window's. Named by their text or class.
QStringList clippedControls(QWidget *window);

// Whether `label` shows its whole text: it is visible, lies wholly inside its
// window, and its text fits its width (a word-wrapping label: its height holds
// every line the text takes at that width).
bool labelShowsWhole(const QLabel *label);

// Whether the window's frame lies inside the available area of its screen.
bool fitsAvailableScreen(QWidget *window);

// Scrolls every scroll area that holds `widget` until its centre shows in
// each one's view (as a person scrolls to it before pointing at it); false
// when it never does.
[[nodiscard]] bool scrollIntoView(QWidget *widget, int timeoutMs = 5000);

// "<build>/screens/<name>-<screen width>x<height>.png": pictures a person looks at.
QString screenPicturePath(const QString &name);
// The whole screen as the user sees it, saved there; false when it could not be.
bool saveScreenPicture(const QString &name);

} // namespace tandrel::test
