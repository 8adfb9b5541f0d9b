#include "Browser/ChromeNativeHostInstaller.h"
#include "Browser/ChromeNativeHostDoctor.h"
#include "Browser/NativeHostCopy.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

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
    EXPECT_TRUE(NativeHostCopy::isInsideTransientMount("/tmp/.mount_TandreAbC/usr/bin/tandrel-native-host"));
    EXPECT_FALSE(NativeHostCopy::isInsideTransientMount("/opt/Tandrel/bin/tandrel-native-host"));
    EXPECT_FALSE(NativeHostCopy::isInsideTransientMount("/tmp/work/.mount_x/tandrel-native-host"));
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

// An AppImage's host is copied out of its mount and the copy is what gets registered.
class NativeHostCopyTest : public ChromeNativeHostInstallerTest
{
protected:
    QTemporaryDir tmpdir;
    QString mountedHost;

    void SetUp() override
    {
        ChromeNativeHostInstallerTest::SetUp();
        qputenv("TMPDIR", tmpdir.path().toUtf8());
        QDir().mkpath(tmpdir.filePath(".mount_TandrelX1/usr/bin"));
        mountedHost = tmpdir.filePath(".mount_TandrelX1/usr/bin/tandrel-native-host");
        writeHost("#!/bin/sh\necho one\n");
    }
    void writeHost(const QByteArray &bytes)
    {
        QFile file(mountedHost);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    QString copy() const { return home.filePath(".local/share/Tandrel/bin/tandrel-native-host"); }
    static ino_t inode(const QString &path)
    {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_ino;
    }
};

TEST_F(NativeHostCopyTest, CopiesOnlyWhenTheBytesDiffer)
{
    EXPECT_TRUE(NativeHostCopy::isInsideTransientMount(mountedHost)) << "$TMPDIR counts, not only /tmp";
    EXPECT_TRUE(ChromeNativeHostInstaller::isTranslocated(mountedHost, home.path()));
    ASSERT_EQ(ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path()), copy());
    EXPECT_EQ(RecordFile::read(copy()), QByteArray("#!/bin/sh\necho one\n"));
    EXPECT_EQ(QFileInfo(copy()).permissions() & 0x7777,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                  | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    EXPECT_FALSE(ChromeNativeHostInstaller::isTranslocated(mountedHost, home.path()));

    const ino_t first = inode(copy());
    EXPECT_EQ(ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path()), copy());
    EXPECT_EQ(inode(copy()), first) << "an identical copy is left alone";

    writeHost("#!/bin/sh\necho two\n");
    EXPECT_TRUE(ChromeNativeHostInstaller::isTranslocated(mountedHost, home.path()));
    EXPECT_EQ(ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path()), copy());
    EXPECT_EQ(RecordFile::read(copy()), QByteArray("#!/bin/sh\necho two\n"));

    EXPECT_EQ(ChromeNativeHostInstaller::registrableHostPath(host, home.path()), host) << "a stable host stays";
}

TEST_F(NativeHostCopyTest, AFailedCopyIsTheOnlyTranslocation)
{
    // A file where the bin folder belongs: the copy cannot be made.
    QDir().mkpath(home.filePath(".local/share/Tandrel"));
    touch(home.filePath(".local/share/Tandrel/bin"), false);
    EXPECT_FALSE(ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path()));
    const QString mountedExecutable = tmpdir.filePath(".mount_TandrelX1/usr/bin/Tandrel");
    touch(mountedExecutable, true);
    auto rows = ChromeNativeHostDoctor::run(kOtherID, QFileInfo(mountedExecutable).absolutePath(), home.path(),
                                            mountedExecutable);
    EXPECT_EQ(rows[0].severity, Severity::error);
    EXPECT_EQ(rows[0].detail, QString::fromUtf8(ChromeNativeHostDoctor::translocationAdvice));

    // Once copied, the diagnosis is content and compares manifests with the copy.
    QFile::remove(home.filePath(".local/share/Tandrel/bin"));
    installBrowser("google-chrome");
    const auto registrable = ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path());
    ASSERT_TRUE(registrable);
    ChromeNativeHostInstaller::writeManifests(*registrable, kOtherID, home.path());
    rows = ChromeNativeHostDoctor::run(kOtherID, QFileInfo(mountedExecutable).absolutePath(), home.path(),
                                       mountedExecutable);
    EXPECT_EQ(titles(rows), (std::vector<QString> { "App location is stable", "Helper binary present",
                                                    "Helper's file system allows execution",
                                                    "Google Chrome: helper registered" }));
}
