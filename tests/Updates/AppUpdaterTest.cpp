#include "Support/Capture/WaitUntil.h"
#include "Updates/AppUpdater.h"
#include "Support/PageServer.h"
#include "Support/TempSettings.h"
#include "Updates/UpdateEngine.h"

#include "FakeUpdatePresenter.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sodium.h>

namespace {

constexpr int waitMs = 30000;

struct KeyPair
{
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QString sign(const QByteArray &data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char *>(data.constData()),
            static_cast<unsigned long long>(data.size()),
            reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return QString::fromLatin1(signature.toBase64());
    }
};

QByteArray appcast(const QString &version, const QUrl &download, qint64 length, const QString &signature)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Tandrel</title>
    <item>
      <title>Tandrel %1</title>
      <sparkle:version>%1</sparkle:version>
      <sparkle:shortVersionString>%1</sparkle:shortVersionString>
      <enclosure url="%2" length="%3" type="application/octet-stream" sparkle:edSignature="%4"/>
    </item>
  </channel>
</rss>)")
        .arg(version, download.toString())
        .arg(length)
        .arg(signature)
        .toUtf8();
}

QByteArray randomPayload(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

class AppUpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        appImage = folder.path() + QStringLiteral("/Tandrel.AppImage");
        QFile file(appImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldContents);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QSettings settings;
        settings.setValue(AppUpdater::feedUrlKey(), server.url(QStringLiteral("/appcast.xml")).toString());
        settings.setValue(AppUpdater::publicKeyKey(), QString::fromLatin1(keys.publicKey.toBase64()));
        settings.setValue(QStringLiteral("updates/automaticChecks"), false);

        updater.setPresenter(&presenter);
        updater.setInstallationCheck([] { return false; });
        updater.setAppImagePath(appImage);
        updater.setRelauncher([this](const QString &path) {
            relaunchedPath = path;
            return true;
        });
        AppUpdater::setActivitySource({});
    }

    void serveRelease(const QString &version, const QByteArray &payload, const QString &signature,
        qint64 announcedLength = -1)
    {
        const QUrl download = server.url(QStringLiteral("/Tandrel-%1.AppImage").arg(version));
        server.add(QStringLiteral("/appcast.xml"),
            { "application/xml", appcast(version, download, payload.size(), signature) });
        server.add(download.path(), { "application/octet-stream", payload, 0, announcedLength });
    }

    QString appImageContents() const
    {
        QFile file(appImage);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
    }
    QStringList folderEntries() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    bool waitForAlert(size_t count)
    {
        return tandrel::test::waitUntil([&] { return presenter.alerts.size() >= count; }, waitMs);
    }

    tandrel::test::TempSettings settings;
    QTemporaryDir folder;
    QString appImage;
    const QByteArray oldContents = QByteArrayLiteral("old build");
    tandrel::test::PageServer server;
    KeyPair keys;
    FakeUpdatePresenter presenter;
    AppUpdater updater;
    std::optional<QString> relaunchedPath;
};

TEST_F(AppUpdaterTest, SignedNewerReleaseReplacesTheAppImageAndRelaunches)
{
    const QByteArray payload = randomPayload(700 * 1024);
    serveRelease(QStringLiteral("99.0.0"), payload, keys.sign(payload));
    presenter.answers = { 0 }; // "Install Update"

    updater.start();
    ASSERT_FALSE(updater.hasStartupError()) << updater.startupError().toStdString();
    EXPECT_TRUE(updater.canCheckForUpdates());
    updater.checkForUpdates();

    ASSERT_TRUE(tandrel::test::waitUntil([&] { return relaunchedPath.has_value(); }, waitMs));
    EXPECT_EQ(*relaunchedPath, appImage);
    EXPECT_EQ(appImageContents(), QString::fromLatin1(payload.toHex()));
    EXPECT_TRUE(QFile::permissions(appImage) & QFile::ExeOwner);
    EXPECT_EQ(folderEntries(), QStringList { QStringLiteral("Tandrel.AppImage") });
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_EQ(presenter.alerts[0].messageText, QStringLiteral("Tandrel 99.0.0 is available"));
    EXPECT_EQ(presenter.lastProgressText(), QStringLiteral("Installing update…"));
    EXPECT_EQ(presenter.determinate, std::nullopt);
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return updater.canCheckForUpdates(); }, waitMs));
}

struct RefusedCase
{
    const char *name;
    QString version;
    enum class Fault { badSignature, truncated, downgrade } fault;
    QString title;
    QString detailContains;
    friend void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }
};

class AppUpdaterRefusalTest : public AppUpdaterTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(AppUpdaterRefusalTest, RefusesWithAClearMessageAndReplacesNothing)
{
    const RefusedCase &refused = GetParam();
    const QByteArray payload = randomPayload(200 * 1024);
    switch (refused.fault) {
    case RefusedCase::Fault::badSignature:
        serveRelease(refused.version, payload, keys.sign(payload + "tampered"));
        break;
    case RefusedCase::Fault::truncated:
        serveRelease(refused.version, payload, keys.sign(payload), payload.size() + 4096);
        break;
    case RefusedCase::Fault::downgrade:
        serveRelease(refused.version, payload, keys.sign(payload));
        break;
    }
    presenter.answers = { 0, 0 };

    updater.start();
    updater.checkForUpdates();
    const size_t expectedAlerts = refused.fault == RefusedCase::Fault::downgrade ? 1 : 2;
    ASSERT_TRUE(waitForAlert(expectedAlerts));
    const UpdateAlert &last = presenter.alerts.back();
    EXPECT_EQ(last.messageText, refused.title);
    EXPECT_TRUE(last.informativeText.contains(refused.detailContains)) << last.informativeText.toStdString();
    EXPECT_FALSE(relaunchedPath.has_value());
    EXPECT_EQ(appImageContents(), QString::fromLatin1(oldContents.toHex()));
    EXPECT_EQ(folderEntries(), QStringList { QStringLiteral("Tandrel.AppImage") });
    EXPECT_TRUE(tandrel::test::waitUntil([&] { return updater.canCheckForUpdates(); }, waitMs));
    if (refused.fault == RefusedCase::Fault::downgrade) {
        EXPECT_EQ(server.requested(QStringLiteral("/Tandrel-%1.AppImage").arg(refused.version)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AppUpdaterRefusalTest,
    ::testing::Values(
        RefusedCase { "badSignature", QStringLiteral("99.0.0"), RefusedCase::Fault::badSignature,
            QStringLiteral("Couldn't update Tandrel"), QStringLiteral("signature does not match") },
        RefusedCase { "truncated", QStringLiteral("99.0.0"), RefusedCase::Fault::truncated,
            QStringLiteral("Couldn't update Tandrel"), QStringLiteral("incomplete") },
        RefusedCase { "downgrade", QStringLiteral("0.0.1"), RefusedCase::Fault::downgrade,
            QStringLiteral("No update available"), QStringLiteral("newest version") }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppUpdaterTest, PendingEditsHoldTheInstallationUntilARetryFindsThemSaved)
{
    const QByteArray payload = randomPayload(64 * 1024);
    serveRelease(QStringLiteral("99.0.0"), payload, keys.sign(payload));
    presenter.answers = { 0 };
    bool saveSucceeds = false;
    int saveAttempts = 0;
    updater.setSaveAttempt([&] {
        ++saveAttempts;
        return saveSucceeds;
    });

    updater.start();
    updater.checkForUpdates();
    ASSERT_TRUE(tandrel::test::waitUntil(
        [&] {
            return presenter.lastProgressText()
                == QStringLiteral("Save your pending edits before installing the update.");
        },
        waitMs));
    EXPECT_EQ(presenter.progress.back().button, std::optional<QString>(QStringLiteral("Retry Install")));
    EXPECT_EQ(appImageContents(), QString::fromLatin1(oldContents.toHex()));

    saveSucceeds = true;
    presenter.pressProgressButton();
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return relaunchedPath.has_value(); }, waitMs));
    EXPECT_EQ(appImageContents(), QString::fromLatin1(payload.toHex()));
    EXPECT_GE(saveAttempts, 2);
}

TEST_F(AppUpdaterTest, ARecordingHoldsTheUpdateAlertUntilItEnds)
{
    const QByteArray payload = randomPayload(16 * 1024);
    serveRelease(QStringLiteral("99.0.0"), payload, keys.sign(payload));
    updater.start();
    updater.checkForUpdates();
    bool recording = true;
    // Recording starts after the check began: the found alert must wait.
    AppUpdater::setActivitySource([&] {
        UpdateActivity activity;
        activity.isRecording = recording;
        return activity;
    });
    ASSERT_TRUE(tandrel::test::waitUntil([&] { return updater.safety().isWaiting(); }, waitMs));
    QTest::qWait(1200); // clock: a quiet while shows that nothing is offered while recording
    EXPECT_TRUE(presenter.alerts.empty());

    recording = false;
    ASSERT_TRUE(waitForAlert(1));
    EXPECT_EQ(presenter.alerts[0].messageText, QStringLiteral("Tandrel 99.0.0 is available"));
    AppUpdater::setActivitySource({});
}

TEST_F(AppUpdaterTest, StartFailuresAreReportedByCheckForUpdates)
{
    struct Case
    {
        std::optional<QString> appImage;
        QString feed;
        QString reason;
    };
    const std::vector<Case> cases {
        { std::nullopt, QStringLiteral("https://updates.example/appcast.xml"),
            QStringLiteral("Updates are only available when Tandrel runs from its AppImage.") },
        { appImage, QStringLiteral("http://updates.example/appcast.xml"),
            QStringLiteral("The update feed http://updates.example/appcast.xml does not use HTTPS.") },
        { appImage, QString(), QStringLiteral("No update feed is configured.") },
    };
    for (const Case &c : cases) {
        QSettings().setValue(AppUpdater::feedUrlKey(), c.feed);
        FakeUpdatePresenter alerts;
        AppUpdater local;
        local.setPresenter(&alerts);
        local.setInstallationCheck([] { return false; });
        local.setAppImagePath(c.appImage);
        local.start();
        EXPECT_EQ(local.startupError(), c.reason);
        EXPECT_FALSE(local.canCheckForUpdates());
        local.checkForUpdates();
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Couldn't check for updates"));
        EXPECT_EQ(alerts.alerts[0].informativeText, c.reason);
    }
}

TEST_F(AppUpdaterTest, StaysSilentWhileInstallationIsNeededAndStartsOnce)
{
    updater.setInstallationCheck([] { return true; });
    updater.start();
    EXPECT_EQ(updater.engine(), nullptr);
    EXPECT_FALSE(updater.hasStartupError());

    updater.setInstallationCheck([] { return false; });
    updater.start();
    UpdateEngine *engine = updater.engine();
    ASSERT_NE(engine, nullptr);
    updater.start();
    EXPECT_EQ(updater.engine(), engine);
}

TEST(UpdateEngineUrlTest, HttpIsAcceptedOnlyForLoopback)
{
    EXPECT_TRUE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("https://example.org/a.xml"))));
    EXPECT_TRUE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("http://127.0.0.1:8080/a.xml"))));
    EXPECT_TRUE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("http://localhost/a.xml"))));
    EXPECT_FALSE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("http://example.org/a.xml"))));
    EXPECT_FALSE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("file:///tmp/a.xml"))));
    EXPECT_FALSE(UpdateEngine::isAcceptableUrl(QUrl(QStringLiteral("ftp://example.org/a.xml"))));
}

} // namespace
