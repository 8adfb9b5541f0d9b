#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

// The program as a user with XDG_DATA_HOME elsewhere starts it: the library
// goes there, the run folder stays under the home, and every folder it makes
// on the way is private.
TEST(PathsShownAreUsedX11Test, EveryFolderTandrelMakesUnderTheHomeIsPrivate)
{
    QTemporaryDir top;
    const QString home = top.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/my data"));
    // The other folders at their defaults under the home.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.insert(QStringLiteral("TANDREL_BYPASS_PERMISSIONS_GATE"), QStringLiteral("1"));
    environment.remove(QStringLiteral("TANDREL_CAPTURE_BACKEND"));
    QProcess tandrel;
    tandrel.setProcessChannelMode(QProcess::MergedChannels);
    tandrel.setProcessEnvironment(environment);
    tandrel.start(QStringLiteral(TANDREL_BINARY_DIR "/bin/Tandrel"), { QStringLiteral("--exit-when-shown") });
    ASSERT_TRUE(tandrel.waitForFinished(120000));
    const QString said = QString::fromUtf8(tandrel.readAll());
    ASSERT_EQ(tandrel.exitCode(), 0) << said.toStdString();

    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/my data/Tandrel/sessions")).isDir());
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/.local/share/Tandrel/run/Tandrel.lock")).isFile());
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/share/Tandrel/sessions")));
    QStringList open;
    QDirIterator folders(home, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        struct stat status;
        if (::lstat(QFile::encodeName(folder).constData(), &status) == 0 && (status.st_mode & 07777) != 0700)
            open.append(folder.mid(home.size()) + QStringLiteral(" ") + QString::number(status.st_mode & 07777, 8));
    }
    EXPECT_EQ(open, QStringList()) << said.toStdString();
}
