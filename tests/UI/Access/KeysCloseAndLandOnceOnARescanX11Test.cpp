#include "Skills/SkillQuarantineStore.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "Support/XServerAnswered.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/ReviewDetailHeader.h"
#include "UI/Skills/SkillReviewDetailView.h"

#include "../Skills/OnlyReviewShown.h"
#include "../Skills/QuarantinedReview.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <ostream>

// Space on Rescan or Pull Fresh & Rescan starts the scan and nothing more:
// the keys stay on the button pressed while the scan runs and after it, and
// a reader hears no other control on the way (the buttons going out of use
// one by one would hand the keys from each to the next).
namespace {

using namespace tandrel::test;

struct Pressed
{
    const char *what;
    QPushButton *(ReviewDetailHeader::*button)() const;
};

void PrintTo(const Pressed &c, std::ostream *out)
{
    *out << c.what;
}

class KeysCloseAndLandOnceOnARescanX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Pressed>
{
};

TEST_P(KeysCloseAndLandOnceOnARescanX11Test, TheKeysStayOnThePressedButton)
{
    ExternalSkillReview review = writeFixtureReview();
    // An address with a scheme, so Pull Fresh is offered, that no copy can be
    // pulled from: the scan ends at once with its error, and no network is asked.
    review.repositoryURL = QStringLiteral("file:///nonexistent/release-notes-skill.git");
    SkillQuarantineStore::saveReviews({ review });
    SkillReviewDetailView *detail = onlyReviewShown(app.browser);
    ASSERT_NE(detail, nullptr);

    QPushButton *pressed = (detail->header()->*GetParam().button)();
    ASSERT_TRUE(waitUntil([&] { return pressed->isVisible() && pressed->isEnabled(); }));
    pressed->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return pressed->hasFocus() && waitForXServer(); }, 10000));
    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));

    bool began = false;
    const QMetaObject::Connection watch = QObject::connect(detail->header(), &ReviewDetailHeader::rescanRequested,
        detail, [&] { began = true; });
    const QMetaObject::Connection watchFresh = QObject::connect(
        detail->header(), &ReviewDetailHeader::pullFreshRequested, detail, [&] { began = true; });
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return began && !detail->state().isRescanning && waitForXServer(); }, 30000));
    QObject::disconnect(watch);
    QObject::disconnect(watchFresh);
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    QStringList heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
    }
    QWidget *focus = QApplication::focusWidget();
    EXPECT_EQ(focus, pressed) << "the keys went to "
                              << (focus ? QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).toStdString()
                                        : std::string("nothing"));
    EXPECT_TRUE(heard.isEmpty()) << "heard: " << heard.join(QStringLiteral(", ")).toStdString();
    // Back in use once the scan ended: a second press scans again.
    EXPECT_TRUE(pressed->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(ScanButtons, KeysCloseAndLandOnceOnARescanX11Test,
    ::testing::Values(Pressed { "Rescan", &ReviewDetailHeader::rescanButton },
        Pressed { "Pull Fresh & Rescan", &ReviewDetailHeader::pullFreshButton }),
    [](const ::testing::TestParamInfo<Pressed> &info) {
        return std::string(info.index == 0 ? "Rescan" : "PullFreshAndRescan");
    });

} // namespace
