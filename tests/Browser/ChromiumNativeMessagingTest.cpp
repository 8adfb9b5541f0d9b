#include "Browser/BrowserCompanionService.h"
#include "Browser/BrowserEventStore.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Browser/MonotonicClock.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kChromium = QStringLiteral("/usr/lib/chromium/chromium");
const QString kExtension = QStringLiteral(TANDREL_TEST_FIXTURES "/Browser/companion-extension");
// sha256 of the fixture's public key, first 32 hex digits mapped 0-f to a-p.
const QString kExtensionID = QStringLiteral("gehmjfbgboihkjibnnohkldjohfbclci");

} // namespace

// A real Chromium loads the test extension, which reaches our host through the
// manifest our registration wrote, and the host relays its pin to our socket.
TEST(ChromiumNativeMessaging, PinFromTheExtensionLandsInTheSession)
{
    if (!QFileInfo(kChromium).isExecutable())
        FAIL() << "Chromium is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir home(QStringLiteral("/tmp/tdc-XXXXXX"));
    QTemporaryDir session;
    const QString previousHome = qEnvironmentVariable("HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");

    BrowserCompanionService service(home.filePath(".local/share/Tandrel/run/browser-companion.sock"));
    service.setSessionProvider([&] {
        return std::pair(std::optional(BrowserEvidenceSession { "S-e2e", session.path() }), true);
    });
    service.start();
    ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening);
    service.evidenceAdmission().open({ "S-e2e", session.path() }, MonotonicClock::uptimeSeconds());

    const QString profile = home.filePath(".config/chromium");
    QDir().mkpath(profile);
    const auto result = ChromeNativeHostInstaller::writeManifests(
        QStringLiteral(TANDREL_BINARY_DIR "/bin/tandrel-native-host"), kExtensionID, home.path());
    ASSERT_EQ(result.written, std::vector<ChromeNativeHostBrowser> { ChromeNativeHostBrowser::chromium });

    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::MergedChannels);
    chromium.start(kChromium,
        { "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile, "--load-extension=" + kExtension, "--enable-logging=stderr",
            "about:blank" });
    ASSERT_TRUE(chromium.waitForStarted(10000));

    BrowserEventStore store(session.path());
    // The pin is on disk before the accepted-message count reaches the main thread.
    const bool landed = tandrel::test::waitUntil(
        [&] { return !store.listPins().empty() && service.totalMessagesHandled() >= 2; }, 60000);
    chromium.terminate();
    if (!chromium.waitForFinished(10000))
        tandrel::test::endProcess(chromium);
    const QByteArray log = chromium.readAll();
    qputenv("HOME", previousHome.toUtf8());

    ASSERT_TRUE(landed) << "no pin from the extension:\n" << log.right(4000).constData();
    const auto pins = store.listPins();
    ASSERT_EQ(pins.size(), 1u) << log.right(4000).constData();
    EXPECT_EQ(pins[0].index, 5);
    EXPECT_EQ(pins[0].selector, "#checkout");
    EXPECT_EQ(pins[0].url, "https://shop.example/cart");
    EXPECT_EQ(pins[0].screenshotPath, "browser/pins/pin-005.png");
    EXPECT_TRUE(QFileInfo::exists(session.filePath("browser/pins/pin-005.png")));
    EXPECT_GE(service.totalMessagesHandled(), 2);
}
