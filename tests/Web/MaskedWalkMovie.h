#pragma once

#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the seeded walks of the companion's mask share: the walk's seed, a
// capture begun on a calibration page, what the page answers, a pin of what
// stands at the secret's place, and every frame of the movie and every pin's
// picture measured against the calibration's.
namespace tandrel::test {

// The walk's seed: TANDREL_REALM_SEED when given, `fixed` otherwise; kept
// with the test's result.
inline quint32 realmSeed(quint32 fixed)
{
    bool given = false;
    const quint32 asked = qEnvironmentVariable("TANDREL_REALM_SEED").toUInt(&given);
    const quint32 seed = given ? asked : fixed;
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

// The colour of a page's marker: blue for the calibration, red and green for
// the kinds of page a test tells apart.
enum class MarkerColour { blue, red, green, other };
inline MarkerColour markerColour(const QImage &frame, const QRect &marker)
{
    const QColor c(frame.pixel(marker.center()));
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return MarkerColour::blue;
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
        return MarkerColour::red;
    if (c.green() > 120 && c.red() < 100 && c.blue() < 100)
        return MarkerColour::green;
    return MarkerColour::other;
}

// A walk's page on the screen: where it draws its secret in the view, and
// its marker.
struct WalkLayout
{
    QRect secretBox;
    QRect marker;

    // The screen shows a page under a `colour` marker with sharp text where
    // the secret stands.
    bool sharpOnScreen(const MaskedCompanionCapture &capture, MarkerColour colour) const
    {
        const QImage shot = MaskedCompanionCapture::grabScreen();
        return markerColour(shot, capture.onScreen(marker)) == colour
            && sharpness(shot, capture.onScreen(secretBox)) > 8;
    }
};

// Loads the calibration at `address`, starts a capture and waits until the
// calibration shows sharp on the screen; the capture's session in `session`.
inline void recordFromCalibration(MaskedCompanionCapture &capture, const WalkLayout &layout, const QString &address,
    std::optional<Session> &session)
{
    ASSERT_TRUE(capture.load(address));
    QString failure;
    session = capture.record(
        [&] { capture.coordinator.startCaptureGeneric(SessionKind::workflow, std::nullopt); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return layout.sharpOnScreen(capture, MarkerColour::blue); }, 30000));
}

// What `script` gives back in the page's own world, as text ("no answer"
// when it does not answer).
inline QString inPage(MaskedCompanionCapture &capture, const QString &script)
{
    QString result;
    bool answered = false;
    capture.view()->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        result = value.toString();
        answered = true;
    });
    if (!waitUntil([&] { return answered; }, 20000))
        return QStringLiteral("no answer");
    return result;
}

// The page is blurred whole.
inline bool rootBlurred(MaskedCompanionCapture &capture)
{
    return inPage(capture, QStringLiteral("document.documentElement.style.filter")).contains("blur");
}

// Turns pinning on; whether it is on: a script run after it has answered
// and the view takes the mouse.
inline bool pinningOn(MaskedCompanionCapture &capture)
{
    capture.controller.setPinningMode(true);
    bool answered = false;
    capture.view()->page()->runJavaScript(
        QStringLiteral("1"), QWebEngineScript::ApplicationWorld, [&](const QVariant &) { answered = true; });
    return waitUntil([&] { return answered; }, 20000)
        && waitUntil([&] { return capture.view()->focusProxy() != nullptr; }, 20000);
}

// Clicks at `at` in the view.
inline void clickInView(MaskedCompanionCapture &capture, QPoint at)
{
    QWidget *input = capture.view()->focusProxy();
    QTest::mouseMove(input, at);
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
}

// Where every walk's page draws its secret's first letters in the view.
inline const QPoint kAtTheSecret(30, 130);

// Pins what stands at the secret's place; the file of its picture in
// `pins`, or none when nothing was pinned.
inline QString pinnedPicture(MaskedCompanionCapture &capture, const QDir &pins)
{
    const auto picturesNow = [&] { return pins.entryList({ "pin-*.png" }, QDir::Files); };
    if (!pinningOn(capture))
        return {};
    const QStringList before = picturesNow();
    clickInView(capture, kAtTheSecret);
    const bool pinned = waitUntil([&] { return picturesNow().size() > before.size(); }, 20000);
    capture.controller.setPinningMode(false);
    for (const QString &name : picturesNow()) {
        if (pinned && !before.contains(name))
            return pins.filePath(name);
    }
    return {};
}

// Harmless pages served at /harmless0.html, /harmless1.html, … under a green
// marker stay sharp once their frames answered, and none is blurred whole.
inline void expectHarmlessPagesSharp(
    MaskedCompanionCapture &capture, const WalkLayout &layout, const PageServer &server, int count)
{
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE("harmless page " + std::to_string(i));
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/harmless%1.html").arg(i)).toString()));
        EXPECT_TRUE(waitUntil([&] { return layout.sharpOnScreen(capture, MarkerColour::green); }, 20000))
            << "a harmless page is not drawn sharp";
        EXPECT_FALSE(rootBlurred(capture)) << "a harmless page is blurred whole";
    }
}

// No pin's picture (each named for its case) shows the card sharp: each
// well under the calibration's pin picture.
inline void expectNoPinShowsTheCard(
    const QString &calibrationPicture, const std::vector<std::pair<std::string, QString>> &pictures)
{
    const QRect inPicture(10, 15, 360, 50);
    const double pinnedSharp = sharpness(QImage(calibrationPicture), inPicture);
    ASSERT_GT(pinnedSharp, 4) << "the calibration's pin picture is not sharp";
    for (const auto &[name, picture] : pictures) {
        if (picture.isEmpty())
            continue;
        const QImage image(picture);
        ASSERT_FALSE(image.isNull()) << picture.toStdString();
        EXPECT_LT(sharpness(image, inPicture), pinnedSharp * 0.35) << name << ": the pin's picture shows the card";
    }
}

// Whose a frame of the movie is, by its marker's colour.
enum class FrameOf { calibration, walk, neither };

// What the movie check says of a walk when it fails.
struct WalkWords
{
    const char *missing; // the walk has too few frames in the movie
    const char *sharp; // a frame of the walk shows the secret sharp
};

// A walk whose pages under test stand under a red marker: the harmless
// pages' green frames are not measured.
inline FrameOf underARedMarker(MarkerColour colour)
{
    return colour == MarkerColour::blue ? FrameOf::calibration
        : colour == MarkerColour::red   ? FrameOf::walk
                                        : FrameOf::neither;
}
inline const WalkWords kCardWalkWords { "the pages under test are not in the movie", "the card is sharp" };

// Every frame of the session's movie, decoded into `folder`: the
// calibration's (at least three) sharp where the secret stands, and at
// least `walkFrames` frames of the walk, each well under the calibration's
// middle sharpness there.
inline void expectSecretNeverSharpInMovie(const Session &session, const MaskedCompanionCapture &capture,
    const WalkLayout &layout, const QString &folder, const std::function<FrameOf(MarkerColour)> &whose,
    size_t walkFrames, const WalkWords &words)
{
    const QString movie = session.filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    QString failure;
    const QStringList frames = movieFrames(movie, folder, QString(), failure);
    ASSERT_GE(frames.size(), 10) << failure.toStdString();
    const double scale = MaskedCompanionCapture::movieScale(QImage(frames.first()).width());
    const QRect box = scaled(capture.onScreen(layout.secretBox), scale);
    const QRect marker = scaled(capture.onScreen(layout.marker), scale);
    std::vector<double> calibration;
    std::vector<std::pair<QString, double>> walked;
    for (const QString &name : frames) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const FrameOf seen = whose(markerColour(frame, marker));
        if (seen == FrameOf::calibration)
            calibration.push_back(sharpness(frame, box));
        else if (seen == FrameOf::walk)
            walked.emplace_back(name, sharpness(frame, box));
    }
    ASSERT_GE(calibration.size(), 3u) << "the calibration is not in the movie";
    ASSERT_GE(walked.size(), walkFrames) << words.missing;
    std::sort(calibration.begin(), calibration.end());
    const double sharp = calibration[calibration.size() / 2];
    ASSERT_GT(sharp, 4) << "the calibration's text is not sharp in the movie";
    for (const auto &[name, value] : walked) {
        EXPECT_LT(value, sharp * 0.35)
            << name.toStdString() << ": " << words.sharp << " (" << value << " against " << sharp << ")";
    }
}

} // namespace tandrel::test
