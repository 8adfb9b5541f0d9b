#include "Install/AppInstallation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(AppInstallationTest, OnlyAnAppImageOutsideTheInstallFoldersNeedsInstallation)
{
    QTemporaryDir temp;
    const QString home = temp.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/Applications/Tools"));
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    QDir().mkpath(home + QStringLiteral("/ApplicationsBackup"));

    struct Case
    {
        std::optional<QString> bundle;
        bool needsInstallation;
    };
    const Case cases[] = {
        { std::nullopt, false }, // a bare executable never asks
        { home + QStringLiteral("/Applications/Tandrel.AppImage"), false },
        { home + QStringLiteral("/Applications/Tools/Tandrel.AppImage"), false },
        { QStringLiteral("/opt/Tandrel.AppImage"), false },
        { QStringLiteral("/opt/tandrel/Tandrel.AppImage"), false },
        { home + QStringLiteral("/Downloads/Tandrel.AppImage"), true },
        { home + QStringLiteral("/ApplicationsBackup/Tandrel.AppImage"), true },
        { QStringLiteral("/optional/Tandrel.AppImage"), true },
        { QStringLiteral("/tmp/Tandrel.AppImage"), true },
        { home + QStringLiteral("/Downloads/Tandrel.appimage"), false }, // the suffix is case-sensitive
        { home + QStringLiteral("/Downloads/Tandrel"), false },
        { home + QStringLiteral("/Applications/../Downloads/Tandrel.AppImage"), true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppInstallation::needsInstallation(c.bundle, home), c.needsInstallation)
            << (c.bundle ? c.bundle->toStdString() : "none");
}

TEST(AppInstallationTest, SymbolicLinksAreResolvedBeforeTheTest)
{
    QTemporaryDir temp;
    const QString home = temp.path() + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/Applications"));
    QDir().mkpath(home + QStringLiteral("/Downloads"));
    const QString installed = home + QStringLiteral("/Applications/Tandrel.AppImage");
    QFile(installed).open(QIODevice::WriteOnly);
    const QString link = home + QStringLiteral("/Downloads/Tandrel.AppImage");
    ASSERT_TRUE(QFile::link(installed, link));
    EXPECT_FALSE(AppInstallation::needsInstallation(link, home));

    // And the other way round: a link inside Applications to a download.
    const QString download = home + QStringLiteral("/Downloads/Other.AppImage");
    QFile(download).open(QIODevice::WriteOnly);
    const QString inside = home + QStringLiteral("/Applications/Other.AppImage");
    ASSERT_TRUE(QFile::link(download, inside));
    EXPECT_TRUE(AppInstallation::needsInstallation(inside, home));
}

TEST(AppInstallationTest, BundleComesFromTheAppImageVariable)
{
    qputenv("APPIMAGE", "/tmp/x/Tandrel.AppImage");
    EXPECT_EQ(
        AppInstallation::bundlePath(), std::optional<QString>(QStringLiteral("/tmp/x/Tandrel.AppImage")));
    qunsetenv("APPIMAGE");
    EXPECT_EQ(AppInstallation::bundlePath(), std::nullopt);
    EXPECT_FALSE(AppInstallation::needsInstallation());
}

} // namespace
