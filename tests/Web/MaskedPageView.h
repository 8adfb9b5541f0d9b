#pragma once

#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWebEngineView>

#include <algorithm>
#include <functional>

// What the blur tests read of the companion's view on the real screen: the
// ink where each case draws its secret, the cover's words, and a page shown
// masked before a case begins.
namespace tandrel::test {

// Dark pixels in the top band of the view, where every case draws the
// secret: one drawn in clear leaves hundreds. A cover's words stand in the
// view's middle (and may stay on the screen a moment after it goes).
inline int inkAtTop(const MaskedCompanionCapture &capture)
{
    const QImage image = MaskedCompanionCapture::grabScreen().copy(
        capture.onScreen(QRect(0, 0, capture.view()->width(), 120)));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += QColor(image.pixel(x, y)).lightness() < 90 ? 1 : 0;
    }
    return dark;
}

// The cover's words while it covers the view (empty otherwise).
inline QString coverText(const WebCompanionController &controller)
{
    const auto *cover = controller.webView()->findChild<QLabel *>(QStringLiteral("webCompanionMaskCover"));
    return cover && controller.isCovered() ? cover->text() : QString();
}

// The page itself is on the screen: neither cover is up.
inline bool showsPage(const WebCompanionController &controller)
{
    return !controller.isChecking() && !controller.isCovered();
}

// Loads `address`, puts the mask on, and waits until the page shows with no
// ink at the top (the engine may hold the last picture of the page before
// until the new one paints) and `ready` holds.
inline bool showMasked(
    MaskedCompanionCapture &capture, const QString &address, const std::function<bool()> &ready = {})
{
    if (!capture.load(address))
        return false;
    capture.controller.setPrivacyMask(true);
    return waitUntil(
        [&] { return showsPage(capture.controller) && inkAtTop(capture) == 0 && (!ready || ready()); }, 20000);
}

// Screen grabs of a case while it runs: each one the view shows the page
// uncovered is searched for the secret's ink.
struct UncoveredGrabs
{
    int grabs = 0;
    int uncovered = 0;
    int leaks = 0;
    int mostInk = 0;

    // Takes one grab; `secret`: whether ink at the top of this case is the
    // secret (a plain field's ink is not). Returns whether the page showed.
    bool look(const MaskedCompanionCapture &capture, bool secret = true)
    {
        ++grabs;
        if (!showsPage(capture.controller))
            return false;
        ++uncovered;
        const int ink = inkAtTop(capture);
        mostInk = std::max(mostInk, ink);
        leaks += secret && ink > 50 ? 1 : 0;
        return true;
    }
};

} // namespace tandrel::test
