#include "Core/HomePathText.h"
#include "Core/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

class PathsShownAreUsedTest : public ::testing::Test
{
protected:
    void SetUp() override { previousHome = qgetenv("HOME"); }
    void TearDown() override { qputenv("HOME", previousHome); }

    QByteArray previousHome;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PathsShownAreUsedTest, APathBelowTheHomeFolderStartsWithATilde)
{
    struct Case
    {
        const char *home;
        const char *path;
        const char *shown;
    };
    const Case cases[] = {
        { "/home/ann", "/home/ann/.local/share/Tandrel/skills", "~/.local/share/Tandrel/skills" },
        { "/home/ann/", "/home/ann//my data/./Tandrel", "~/my data/Tandrel" },
        { "/home/ann", "/home/ann", "~" },
        { "/home/ann", "/home/anna/Tandrel", "/home/anna/Tandrel" },
        { "/home/ann", "/srv/data/Tandrel", "/srv/data/Tandrel" },
        { "/", "/srv/data/Tandrel", "/srv/data/Tandrel" },
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.path);
        qputenv("HOME", item.home);
        EXPECT_EQ(HomePathText::shown(QString::fromUtf8(item.path)), QString::fromUtf8(item.shown));
    }
}

TEST_F(PathsShownAreUsedTest, EveryFolderMadeIsPrivateWhateverTheUmaskAndOthersAreLeftAlone)
{
    const QString existing = dir.path() + "/existing";
    ASSERT_TRUE(QDir().mkpath(existing));
    ::chmod(QFile::encodeName(existing).constData(), 0755);
    for (const mode_t mask : { mode_t(0), mode_t(022), mode_t(0777) }) {
        SCOPED_TRACE(mask);
        const QString made = QStringLiteral("%1/existing/m%2").arg(dir.path()).arg(mask);
        const mode_t previous = ::umask(mask);
        const bool result = PrivateFolder::makePath(made + "/a/b");
        ::umask(previous);
        ASSERT_TRUE(result);
        for (const QString &folder : { made, made + "/a", made + "/a/b" })
            EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();
        EXPECT_EQ(modeOf(existing), 0755);
    }

    // A file on the way: nothing made, and false.
    QFile file(dir.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(PrivateFolder::makePath(dir.path() + "/file/below"));

    // Tandrel's own folder, left open by an earlier version, is made private;
    // a link in its place is the user's choice and keeps its target's mode.
    EXPECT_TRUE(PrivateFolder::makeOwn(existing));
    EXPECT_EQ(modeOf(existing), 0700);
    const QString target = dir.path() + "/target";
    ASSERT_TRUE(QDir().mkpath(target));
    ::chmod(QFile::encodeName(target).constData(), 0755);
    ASSERT_TRUE(QFile::link(target, dir.path() + "/link"));
    EXPECT_TRUE(PrivateFolder::makeOwn(dir.path() + "/link"));
    EXPECT_EQ(modeOf(target), 0755);
    // A link to nothing is no folder.
    ASSERT_TRUE(QFile::link(dir.path() + "/nowhere", dir.path() + "/dangling"));
    EXPECT_FALSE(PrivateFolder::makePath(dir.path() + "/dangling"));
}
