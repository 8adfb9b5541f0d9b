#pragma once

class QWidget;

namespace tandrel::test {

// Clicks `widget` with the real pointer (xdotool), as a person does: scrolled
// into view, the pointer moved onto its centre, and the click made only once
// the widget is what lies under the pointer. A layout still settling (a banner
// going, a scroll area taking its new size) moves a widget after its place was
// read; the pointer then follows it. False when it never holds still under it.
[[nodiscard]] bool clickWithPointer(QWidget *widget, int timeoutMs = 10000);

} // namespace tandrel::test
