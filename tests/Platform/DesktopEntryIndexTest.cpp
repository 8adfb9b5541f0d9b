#include "Platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(DesktopEntryIndexTest, ParsesNameClassAndProgramOfTheMainGroupOnly)
{
    const auto entry = DesktopEntryIndex::parse(QStringLiteral("code"),
        "# comment\n[Desktop Entry]\nName=Visual Studio Code\nName[de]=Code (de)\nName[de_AT]=Code (AT)\n"
        "Exec=env GDK_BACKEND=x11 /usr/share/code/code --unity-launch %F\nStartupWMClass=Code\n"
        "[Desktop Action new-empty-window]\nName=New Empty Window\nExec=other\n",
        QStringLiteral("de_DE"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("Code (de)"));
    EXPECT_EQ(entry->startupWmClass, QStringLiteral("Code"));
    EXPECT_EQ(entry->executable, QStringLiteral("code"));

    EXPECT_EQ(
        DesktopEntryIndex::parse(QStringLiteral("x"), "[Desktop Entry]\nName=X\n", QStringLiteral("de_AT"))
            ->name,
        QStringLiteral("X"));
    EXPECT_FALSE(DesktopEntryIndex::parse(
        QStringLiteral("gone"), "[Desktop Entry]\nName=Gone\nHidden=true\n", QStringLiteral("C")));
}

TEST(DesktopEntryIndexTest, MatchesByStartupClassThenIdThenExecutable)
{
    QTemporaryDir user, system;
    write(user.filePath("org.gnome.gedit.desktop"), "[Desktop Entry]\nName=Text Editor\nExec=gedit %U\n");
    write(user.filePath("slack.desktop"), "[Desktop Entry]\nName=Slack\nExec=/usr/bin/slack\n");
    write(system.filePath("slack.desktop"), "[Desktop Entry]\nName=Shadowed\n");
    write(system.filePath("code.desktop"), "[Desktop Entry]\nName=VS Code\nStartupWMClass=Code\nExec=code\n");
    write(system.filePath("tool.desktop"), "[Desktop Entry]\nName=Tool\nExec=/opt/tool/bin/tool-bin\n");
    write(system.filePath("notes.txt"), "[Desktop Entry]\nName=Not one\n");
    const auto index = DesktopEntryIndex::scan({ user.path(), system.path() });
    EXPECT_EQ(index.entries().size(), 4);

    const auto id = [&](std::optional<QString> instance, std::optional<QString> wmClass,
                        std::optional<QString> executable = {}) -> std::optional<QString> {
        const auto entry = index.match(instance, wmClass, executable);
        return entry ? std::optional<QString>(entry->id) : std::nullopt;
    };
    EXPECT_EQ(id(QStringLiteral("code"), QStringLiteral("Code")), QStringLiteral("code"));
    EXPECT_EQ(id(QStringLiteral("electron"), QStringLiteral("Code")), QStringLiteral("code"));
    EXPECT_EQ(id(QStringLiteral("gedit"), QStringLiteral("Gedit")), QStringLiteral("org.gnome.gedit"));
    EXPECT_EQ(id(QStringLiteral("Slack"), {}), QStringLiteral("slack"));
    EXPECT_EQ(index.match(QStringLiteral("slack"), {}, {})->name, QStringLiteral("Slack"));
    EXPECT_EQ(id(QStringLiteral("whatever"), {}, QStringLiteral("tool-bin")), QStringLiteral("tool"));
    EXPECT_EQ(id(QStringLiteral("unknown"), QStringLiteral("Unknown")), std::nullopt);
    EXPECT_EQ(id({}, {}), std::nullopt);
}

} // namespace
