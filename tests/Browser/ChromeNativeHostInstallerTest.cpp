#include "Browser/ChromeNativeHostDoctor.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Session/RecordFile.h"
#include "Session/TandrelJson.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Browser = ChromeNativeHostBrowser;
using Severity = ChromeNativeHostDiagnostic::Severity;
const QString kOtherID = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

class ChromeNativeHostInstallerTest : public ::testing::Test
{
protected:
    QTemporaryDir home;
    QTemporaryDir app;
    QString executable = app.filePath(QStringLiteral("Tandrel"));
    QString host = app.filePath(QStringLiteral("tandrel-native-host"));

    void SetUp() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        touch(executable, true);
        touch(host, true);
    }
    static void touch(const QString &path, bool executableBit)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        file.setPermissions(executableBit ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner);
    }
    void installBrowser(const char *profile) { QDir().mkpath(home.filePath(QStringLiteral(".config/") + profile)); }
    QString manifestPath(const char *profile) const
    {
        return home.filePath(QStringLiteral(".config/%1/NativeMessagingHosts/com.olvaquin.tandrel.browser_companion.json")
                                 .arg(QLatin1String(profile)));
    }
    std::vector<QString> titles(const std::vector<ChromeNativeHostDiagnostic> &rows)
    {
        std::vector<QString> result;
        for (const auto &row : rows)
            result.push_back(row.title);
        return result;
    }
};

} // namespace

TEST_F(ChromeNativeHostInstallerTest, WritesIntoInstalledBrowsersOnly)
{
    installBrowser("chromium");
    installBrowser("BraveSoftware/Brave-Browser");
    QFile plain(home.filePath(".config/google-chrome"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly)); // a file where a profile folder should be
    plain.close();
    const auto result = ChromeNativeHostInstaller::writeManifests(host, kOtherID, home.path());
    EXPECT_EQ(result.written, (std::vector<Browser> { Browser::chromium, Browser::brave }));
    EXPECT_EQ(result.skipped.size(), 5u);
    const auto bytes = RecordFile::read(manifestPath("chromium"));
    ASSERT_TRUE(bytes);
    const auto manifest = ChromeNativeHostManifest::fromJson(*TandrelJson::decodeObject(*bytes));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->path, host);
    EXPECT_EQ(manifest->type, "stdio");
    EXPECT_EQ(manifest->allowedOrigins,
              (QStringList { "chrome-extension://" + kOtherID + "/",
                             QStringLiteral("chrome-extension://%1/").arg(ChromeNativeHostInstaller::defaultExtensionID) }));
    EXPECT_FALSE(bytes->contains("\\/"));
    EXPECT_EQ(RecordFile::read(manifestPath("BraveSoftware/Brave-Browser")), bytes);
}

TEST_F(ChromeNativeHostInstallerTest, ExtensionIdRules)
{
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        { kOtherID, true },
        { " " + kOtherID + "\n", true },
        { QStringLiteral("Abcdefghijklmnopabcdefghijklmnop"), false },
        { QStringLiteral("qbcdefghijklmnopabcdefghijklmnop"), false },
        { QStringLiteral("1bcdefghijklmnopabcdefghijklmnop"), false },
        { kOtherID.left(31), false },
        { kOtherID + "a", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChromeNativeHostInstaller::isValidExtensionID(c.text), c.valid) << c.text.toStdString();
    const auto withDefault = ChromeNativeHostInstaller::manifest(host, ChromeNativeHostInstaller::defaultExtensionID);
    EXPECT_EQ(withDefault.allowedOrigins.size(), 1);
}

TEST_F(ChromeNativeHostInstallerTest, HostPathRuleAndTranslocation)
{
    QFile::remove(host);
    EXPECT_FALSE(ChromeNativeHostInstaller::bundledHostPath(executable));
    touch(app.filePath("Tandrel-NativeHost"), true);
    EXPECT_EQ(ChromeNativeHostInstaller::bundledHostPath(executable), app.filePath("Tandrel-NativeHost"));
    touch(host, true);
    EXPECT_EQ(ChromeNativeHostInstaller::bundledHostPath(executable), host);
    EXPECT_TRUE(ChromeNativeHostInstaller::isTranslocated("/tmp/.mount_TandreAbC/usr/bin"));
    EXPECT_FALSE(ChromeNativeHostInstaller::isTranslocated("/opt/Tandrel/bin"));
}

TEST_F(ChromeNativeHostInstallerTest, DiagnosisRows)
{
    installBrowser("google-chrome");
    installBrowser("chromium");
    installBrowser("vivaldi");
    ChromeNativeHostInstaller::writeManifests(host, kOtherID, home.path());
    // Chromium: registered for another location; Vivaldi: broken manifest.
    ChromeNativeHostInstaller::writeManifests("/old/tandrel-native-host", kOtherID, home.path());
    ChromeNativeHostInstaller::writeManifests(host, kOtherID, home.path());
    QFile chromium(manifestPath("chromium"));
    ASSERT_TRUE(chromium.open(QIODevice::WriteOnly | QIODevice::Truncate));
    chromium.write(TandrelJson::encodePretty(ChromeNativeHostInstaller::manifest("/old/host", kOtherID).toJson()));
    chromium.close();
    QFile vivaldi(manifestPath("vivaldi"));
    ASSERT_TRUE(vivaldi.open(QIODevice::WriteOnly | QIODevice::Truncate));
    vivaldi.write(R"({"name":"x","description":"y","path":"z","allowed_origins":[]})"); // no "type"
    vivaldi.close();

    const auto rows = ChromeNativeHostDoctor::run(kOtherID, app.path(), home.path(), executable);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].id, "translocation");
    EXPECT_EQ(rows[1], (ChromeNativeHostDiagnostic { "host-binary", Severity::ok, "Helper binary present", {} }));
    EXPECT_EQ(rows[2].id, "quarantine");
    EXPECT_EQ(rows[3], (ChromeNativeHostDiagnostic { "manifest-chrome", Severity::ok, "Google Chrome: helper registered", {} }));
    EXPECT_EQ(rows[4].severity, Severity::error);
    EXPECT_EQ(rows[4].title, "Chromium: registration points at an old location");
    EXPECT_EQ(rows[4].detail, "Registered: /old/host. Relaunch Tandrel to repair it.");
    EXPECT_EQ(rows[5].severity, Severity::warning);
    EXPECT_EQ(rows[5].title, "Vivaldi: helper not registered");

    const auto otherID = ChromeNativeHostDoctor::run(QStringLiteral("ponmlkjihgfedcbaponmlkjihgfedcba"), app.path(),
                                                     home.path(), executable);
    EXPECT_EQ(otherID[3].title, "Google Chrome: registered for a different extension ID");
}

TEST_F(ChromeNativeHostInstallerTest, DiagnosisStopsWhenTheHostIsMissing)
{
    QFile::remove(host);
    const auto rows = ChromeNativeHostDoctor::run(kOtherID, "/tmp/.mount_x/bin", home.path(), executable);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].severity, Severity::error);
    EXPECT_EQ(rows[1].title, "Helper binary missing");

    touch(host, false);
    const auto notExecutable = ChromeNativeHostDoctor::run(kOtherID, app.path(), home.path(), executable);
    EXPECT_EQ(notExecutable[1].detail, "Run: chmod +x \"" + host + "\"");
    EXPECT_EQ(notExecutable.back().id, "manifest-none");
}
