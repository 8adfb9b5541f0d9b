#include "Browser/ChromeNativeHostInstaller.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempSettings.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using tandrel::test::waitUntil;
using Kind = BrowserCompanionInstallStatus::Kind;
const QString kDefault = QString::fromLatin1(ChromeNativeHostInstaller::defaultExtensionID);
const QString kOther = QStringLiteral("abcdefghijklmnopabcdefghijklmnop");

class InstallSheetGuiTest : public ::testing::Test
{
protected:
    tandrel::test::TempSettings settings;
    QTemporaryDir home;
    QTemporaryDir app;
    QString host = app.filePath(QStringLiteral("tandrel-native-host"));

    void SetUp() override
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QFile file(host);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void installBrowser(const char *profile)
    {
        QDir().mkpath(home.filePath(QStringLiteral(".config/") + profile));
    }
    std::unique_ptr<BrowserCompanionInstallSheet> makeSheet(std::optional<QString> hostPath)
    {
        return std::make_unique<BrowserCompanionInstallSheet>(nullptr, [hostPath] { return hostPath; });
    }
    QJsonObject manifest(const char *profile)
    {
        const auto bytes = RecordFile::read(home.filePath(
            QStringLiteral(".config/%1/NativeMessagingHosts/com.olvaquin.tandrel.browser_companion.json")
                .arg(QLatin1String(profile))));
        return bytes ? TandrelJson::decodeObject(*bytes).value_or(QJsonObject()) : QJsonObject();
    }
    static QString savedText()
    {
        return QSettings().value(ChromeNativeHostInstaller::extensionIDKey).toString();
    }
    static QString statusBody(const BrowserCompanionInstallSheet &sheet)
    {
        const auto *body = sheet.findChild<QLabel *>(QStringLiteral("statusBody"));
        return body ? body->text() : QString();
    }
};

struct IdCase
{
    const char *name;
    std::optional<QString> saved;
    QString shown;
    bool enabled;
    // The origins written after a press; none when the press is refused.
    QStringList origins;
};

class InstallSheetIdTable : public InstallSheetGuiTest, public ::testing::WithParamInterface<IdCase>
{
};

TEST_P(InstallSheetIdTable, FieldButtonSavedTextAndOrigins)
{
    const IdCase &c = GetParam();
    installBrowser("chromium");
    if (c.saved)
        QSettings().setValue(ChromeNativeHostInstaller::extensionIDKey, *c.saved);
    auto sheet = makeSheet(host);
    EXPECT_EQ(sheet->idField()->text(), c.shown);
    EXPECT_EQ(sheet->primaryButton()->isEnabled(), c.enabled);
    EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Install"));

    // Return reaches the button only when it is enabled.
    sheet->show();
    QTest::keyClick(sheet->idField(), Qt::Key_Return);
    if (!c.enabled) {
        EXPECT_EQ(sheet->status().kind, Kind::idle);
        EXPECT_EQ(QSettings().contains(ChromeNativeHostInstaller::extensionIDKey), c.saved.has_value());
        EXPECT_TRUE(manifest("chromium").isEmpty());
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return sheet->status().kind == Kind::ok; }));
    EXPECT_EQ(savedText(), c.shown) << "saved as typed";
    EXPECT_EQ(manifest("chromium").value("allowed_origins").toVariant().toStringList(), c.origins);
    EXPECT_EQ(sheet->primaryButton()->text(), QStringLiteral("Done"));
}

const QStringList kDefaultOrigin { QStringLiteral("chrome-extension://%1/").arg(kDefault) };

INSTANTIATE_TEST_SUITE_P(Ids, InstallSheetIdTable,
    ::testing::Values(IdCase { "nothingSaved", std::nullopt, kDefault, true, kDefaultOrigin },
        IdCase { "thirtyOneLetters", kOther.left(31), kOther.left(31), false, {} },
        IdCase { "uppercase", kOther.toUpper(), kOther.toUpper(), false, {} },
        IdCase {
            "letterQ", QStringLiteral("q") + kOther.mid(1), QStringLiteral("q") + kOther.mid(1), false, {} },
        IdCase { "blanksAround", QStringLiteral("  ") + kOther + QStringLiteral("\n"),
            QStringLiteral("  ") + kOther + QStringLiteral("\n"), true,
            QStringList { QStringLiteral("chrome-extension://%1/").arg(kOther) } + kDefaultOrigin }),
    [](const ::testing::TestParamInfo<IdCase> &info) { return std::string(info.param.name); });

TEST_F(InstallSheetGuiTest, SummaryNamesWrittenAndSkippedBrowsersAndTheHost)
{
    installBrowser("google-chrome");
    installBrowser("vivaldi");
    auto sheet = makeSheet(host);
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->status().kind == Kind::ok; }));
    EXPECT_EQ(statusBody(*sheet),
        QStringLiteral("Wrote manifest for: Google Chrome, Vivaldi\nSkipped (not installed): Google Chrome "
                       "Beta, Google Chrome Canary, Chromium, Microsoft Edge, Brave"));
    EXPECT_EQ(sheet->detail(), QStringLiteral("Host binary: ") + host);
    EXPECT_EQ(manifest("vivaldi").value("path").toString(), host);

    QSignalSpy accepted(sheet.get(), &QDialog::accepted);
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1) << "Done closes the sheet";
}

TEST_F(InstallSheetGuiTest, MissingHostFailsAfterSavingTheId)
{
    installBrowser("chromium");
    auto sheet = makeSheet(std::nullopt);
    sheet->idField()->setText(kOther);
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->status(),
        BrowserCompanionInstallStatus::failed(BrowserCompanionInstallSheet::hostMissingMessage));
    EXPECT_EQ(statusBody(*sheet), QString::fromLatin1(BrowserCompanionInstallSheet::hostMissingMessage));
    EXPECT_EQ(savedText(), kOther);
    EXPECT_TRUE(manifest("chromium").isEmpty());
    EXPECT_TRUE(sheet->primaryButton()->isEnabled()) << "a failed press may be retried";
}

TEST_F(InstallSheetGuiTest, AnAppImageHostIsCopiedOutAndOnlyAFailedCopyRefuses)
{
    installBrowser("chromium");
    QTemporaryDir tmpdir;
    qputenv("TMPDIR", tmpdir.path().toUtf8());
    QDir().mkpath(tmpdir.filePath(".mount_TandrelQ/usr/bin"));
    const QString mounted = tmpdir.filePath(".mount_TandrelQ/usr/bin/tandrel-native-host");
    ASSERT_TRUE(QFile::copy(host, mounted));

    // A file where the copy's folder belongs: the copy fails, nothing is saved.
    QDir().mkpath(home.filePath(".local/share/Tandrel"));
    QFile blocker(home.filePath(".local/share/Tandrel/bin"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto sheet = makeSheet(mounted);
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->status(),
        BrowserCompanionInstallStatus::failed(BrowserCompanionInstallSheet::translocatedMessage));
    EXPECT_FALSE(QSettings().contains(ChromeNativeHostInstaller::extensionIDKey));

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet->status().kind == Kind::ok; }));
    const QString copy = home.filePath(".local/share/Tandrel/bin/tandrel-native-host");
    EXPECT_EQ(manifest("chromium").value("path").toString(), copy);
    EXPECT_EQ(sheet->detail(), QStringLiteral("Host binary: ") + copy);
    EXPECT_TRUE(QFileInfo(copy).isExecutable());
}

TEST_F(InstallSheetGuiTest, TheIdIsTheOneOfThePressAndClosingMidPassIsSafe)
{
    installBrowser("chromium");
    auto sheet = makeSheet(host);
    sheet->idField()->setText(kOther);
    QTest::mouseClick(sheet->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->status().kind, Kind::working);
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    EXPECT_TRUE(sheet->cancelButton()->isEnabled());
    sheet->idField()->setText(kDefault); // typed after the press
    sheet.reset(); // closed and gone mid-pass
    ASSERT_TRUE(waitUntil([&] { return !manifest("chromium").isEmpty(); }));
    QTest::qWait(50); // clock: the pass's continuation finds no sheet and leaves no trace
    EXPECT_EQ(manifest("chromium").value("allowed_origins").toVariant().toStringList().value(0),
        QStringLiteral("chrome-extension://%1/").arg(kOther));
}

// Where the installed program looks for the companion extension: a folder
// holding its manifest.json, the installation's share folder first.
struct ExtensionCase
{
    const char *name;
    QStringList files; // relative to a temporary prefix whose bin/ holds the program
    QStringList folders;
    std::optional<QString> found; // relative to the prefix
};

class ExtensionFolderTable : public ::testing::TestWithParam<ExtensionCase>
{
};

TEST_P(ExtensionFolderTable, OnlyAFolderWithAManifestCounts)
{
    const ExtensionCase &c = GetParam();
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir().mkpath(prefix.filePath(QStringLiteral("bin"))));
    for (const QString &folder : c.folders)
        ASSERT_TRUE(QDir().mkpath(prefix.filePath(folder)));
    for (const QString &file : c.files) {
        QDir().mkpath(QFileInfo(prefix.filePath(file)).absolutePath());
        QFile out(prefix.filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{\"manifest_version\": 3}");
    }
    const std::optional<QString> found
        = BrowserCompanionInstallSheet::extensionFolder(prefix.filePath(QStringLiteral("bin")));
    if (!c.found) {
        EXPECT_EQ(found, std::nullopt);
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(
        QFileInfo(*found).canonicalFilePath(), QFileInfo(prefix.filePath(*c.found)).canonicalFilePath());
}

const QString kShared = QStringLiteral("share/tandrel/BrowserExtension/tandrel-chrome");
const QString kBeside = QStringLiteral("bin/Resources/BrowserExtension/tandrel-chrome");

INSTANTIATE_TEST_SUITE_P(Layouts, ExtensionFolderTable,
    ::testing::Values(ExtensionCase { "nothing", {}, {}, std::nullopt },
        ExtensionCase { "emptySharedFolder", {}, { kShared }, std::nullopt },
        ExtensionCase { "manifestIsAFolder", {}, { kShared + "/manifest.json" }, std::nullopt },
        ExtensionCase { "otherFilesOnly", { kShared + "/background.js" }, {}, std::nullopt },
        ExtensionCase { "shared", { kShared + "/manifest.json" }, {}, kShared },
        ExtensionCase { "besideTheProgram", { kBeside + "/manifest.json" }, {}, kBeside },
        ExtensionCase { "both", { kShared + "/manifest.json", kBeside + "/manifest.json" }, {}, kShared }),
    [](const ::testing::TestParamInfo<ExtensionCase> &info) { return std::string(info.param.name); });

// With no extension the sheet says so and opens no file manager; once one is
// installed the same button shows it.
TEST_F(InstallSheetGuiTest, RevealWithoutAnExtensionSaysSo)
{
    auto sheet = makeSheet(host);
    QStringList revealed;
    sheet->setExtensionReveal(
        [this] { return BrowserCompanionInstallSheet::extensionFolder(app.filePath(QStringLiteral("bin"))); },
        [&](const QString &folder) { revealed << folder; });
    sheet->show();
    EXPECT_FALSE(sheet->revealNote()->isVisible());

    sheet->revealButton()->click();
    EXPECT_TRUE(revealed.isEmpty());
    ASSERT_TRUE(sheet->revealNote()->isVisible());
    EXPECT_TRUE(sheet->revealNote()->text().startsWith(QStringLiteral(
        "No companion extension is installed beside Tandrel, so there is no folder to reveal.")))
        << sheet->revealNote()->text().toStdString();
    EXPECT_TRUE(sheet->revealNote()->text().contains(
        QStringLiteral("share/tandrel/BrowserExtension/tandrel-chrome")));
    EXPECT_LE(sheet->revealNote()->geometry().bottom(), sheet->height());
    EXPECT_EQ(sheet->status().kind, Kind::idle);

    const QString folder = app.filePath(QStringLiteral("share/tandrel/BrowserExtension/tandrel-chrome"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.close();
    sheet->revealButton()->click();
    EXPECT_EQ(revealed, QStringList({ QDir::cleanPath(folder) }));
    EXPECT_FALSE(sheet->revealNote()->isVisible());
}

} // namespace
