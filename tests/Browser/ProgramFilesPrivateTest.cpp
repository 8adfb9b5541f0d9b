// Files that name or hold a program to run (the browsers' host manifests, the
// host's stable copy, the interview bridge script, the installed desktop entry
// and programs) get the mode Tandrel asks for whatever the umask, and a file
// system that keeps another mode makes the write fail.
#include "Bridge/GeminiBridgeScript.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Browser/NativeHostCopy.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Support/OwnCondition.h"
#include "Support/ProcessEnd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QString &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

// -1 when there is nothing at the path.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QString manifestPath(const QString &home, const char *profile)
{
    return home
        + QStringLiteral("/.config/%1/NativeMessagingHosts/com.olvaquin.tandrel.browser_companion.json")
              .arg(QLatin1String(profile));
}

} // namespace

TEST(ProgramFilesPrivate, ManifestsHostCopyAndBridgeScriptWhateverTheUmask)
{
    for (const mode_t mask : { 0000, 0002, 0022, 0077 }) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        QTemporaryDir home;
        QTemporaryDir tmpdir;
        const ScopedEnvironment cache("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
        const ScopedEnvironment temp("TMPDIR", tmpdir.path());
        const ScopedUmask umask(mask);

        // An AppImage's host, and an old manifest that anyone may rewrite.
        const QString mountedHost
            = tmpdir.filePath(QStringLiteral(".mount_TandrelQ7/usr/bin/tandrel-native-host"));
        writeFile(mountedHost, "#!/bin/sh\nexit 0\n", 0500);
        QDir().mkpath(home.filePath(QStringLiteral(".config/google-chrome")));
        writeFile(manifestPath(home.path(), "chromium"), "{}", 0666);

        const auto registrable = ChromeNativeHostInstaller::registrableHostPath(mountedHost, home.path());
        ASSERT_EQ(registrable, NativeHostCopy::stablePath(home.path()));
        EXPECT_EQ(modeOf(*registrable), 0755);

        const ChromeNativeHostInstallResult result = ChromeNativeHostInstaller::writeManifests(
            *registrable, QLatin1String(ChromeNativeHostInstaller::defaultExtensionID), home.path());
        EXPECT_EQ(result.written.size(), 2u);
        EXPECT_EQ(modeOf(manifestPath(home.path(), "google-chrome")), 0644);
        EXPECT_EQ(modeOf(manifestPath(home.path(), "chromium")), 0644);
        // A folder Tandrel makes for the manifest is its own; one the browser made stays as it is.
        EXPECT_EQ(modeOf(QFileInfo(manifestPath(home.path(), "google-chrome")).absolutePath()), 0700);

        const auto bridge = GeminiBridgeScript::installedPath();
        ASSERT_TRUE(bridge);
        EXPECT_TRUE(bridge->startsWith(home.path()));
        EXPECT_EQ(modeOf(*bridge), 0600);
        EXPECT_EQ(modeOf(QFileInfo(*bridge).absolutePath()), 0700);
    }
}

// bindfs --chmod-ignore takes a new mode and keeps the old one, as FAT and
// some network mounts do; with --create-with-perms it also gives new files
// bits of its own: a file Tandrel could not give its mode is not used.
class ProgramFilesPrivateOnLaxMount : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
            FAIL() << "bindfs is not installed (scripts/install-deps.sh installs it)";
        m_mount = mount(QStringLiteral("keeps"), {});
        if (!m_mount.isEmpty())
            m_widening = mount(QStringLiteral("widens"), { QStringLiteral("--create-with-perms=a+rw") });
        if (m_mount.isEmpty() || m_widening.isEmpty())
            TANDREL_CONDITION_NOT_MADE("cannot mount with bindfs here: " << m_skipReason.toStdString());
    }
    void TearDown() override
    {
        for (const QString &mounted : std::as_const(m_mounted)) {
            QProcess unmount;
            unmount.start(QStringLiteral("fusermount"), { QStringLiteral("-u"), mounted });
            if (!tandrel::test::endsWithin(unmount, 30'000))
                tandrel::test::endProcess(unmount);
        }
    }
    QString mount(const QString &name, QStringList options)
    {
        const QString backing = m_dir.filePath(name + QStringLiteral("-backing"));
        const QString point = m_dir.filePath(name);
        QDir().mkpath(backing);
        QDir().mkpath(point);
        options << QStringLiteral("--chmod-ignore") << backing << point;
        QProcess bindfs;
        bindfs.start(QStringLiteral("bindfs"), options);
        if (!bindfs.waitForFinished(30'000) || bindfs.exitStatus() != QProcess::NormalExit
            || bindfs.exitCode() != 0) {
            m_skipReason = QString::fromLocal8Bit(bindfs.readAllStandardError());
            return {};
        }
        m_mounted << point;
        return point;
    }

    QTemporaryDir m_dir;
    QString m_mount;
    QString m_widening;
    QStringList m_mounted;
    QString m_skipReason;
};

TEST_F(ProgramFilesPrivateOnLaxMount, AModeNotKeptIsAnError)
{
    const ScopedUmask umask(0000);
    const QString path = m_widening + QStringLiteral("/host.json");
    try {
        RecordFile::writeAtomically(path, "{}", 0644);
        ADD_FAILURE() << "a file left at 0666 was accepted";
    } catch (const FileError &error) {
        EXPECT_TRUE(error.description().contains(QLatin1String("0644"))) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QLatin1String("0666"))) << error.description().toStdString();
    }

    const QString home = m_widening + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/.config/chromium"));
    EXPECT_THROW(ChromeNativeHostInstaller::writeManifests(QStringLiteral("/usr/bin/tandrel-native-host"),
                     QLatin1String(ChromeNativeHostInstaller::defaultExtensionID), home),
        FileError);

    // Where the file system keeps the mode a file is made with, the same write
    // stands whatever the umask: the file is made with its mode, not only
    // changed to it afterwards.
    EXPECT_NO_THROW(RecordFile::writeAtomically(m_mount + QStringLiteral("/plain.json"), "{}", 0644));
    EXPECT_EQ(modeOf(m_mount + QStringLiteral("/plain.json")), 0644);
}

// `make install` (cmake --install) under umask 000: the desktop entry that
// names Tandrel, the programs and every folder made for them are writable by
// their owner only.
TEST(ProgramFilesPrivate, InstalledTreeWhateverTheUmask)
{
    const QString build = QStringLiteral(TANDREL_BINARY_DIR);
    if (!QFileInfo::exists(build + QStringLiteral("/bin/Tandrel"))
        || !QFileInfo::exists(build + QStringLiteral("/bin/tandrel-native-host")))
        FAIL() << "the programs are not built in " << build.toStdString() << ": build them first";
    QTemporaryDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.setChildProcessModifier([] { ::umask(0); });
    install.start(QStringLiteral("cmake"),
        { QStringLiteral("--install"), build, QStringLiteral("--prefix"),
            prefix.filePath(QStringLiteral("usr")) });
    ASSERT_TRUE(install.waitForFinished(120'000) || install.state() == QProcess::NotRunning);
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    const QString usr = prefix.filePath(QStringLiteral("usr"));
    EXPECT_EQ(modeOf(usr + QStringLiteral("/share/applications/com.olvaquin.tandrel.desktop")), 0644);
    EXPECT_EQ(modeOf(usr + QStringLiteral("/bin/Tandrel")), 0755);
    EXPECT_EQ(modeOf(usr + QStringLiteral("/bin/tandrel-native-host")), 0755);
    int seen = 0;
    QDirIterator it(usr, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int mode = modeOf(path);
        ++seen;
        EXPECT_EQ(mode & 0022, 0) << path.toStdString() << " " << QString::number(mode, 8).toStdString();
        if (QFileInfo(path).isDir()) {
            EXPECT_EQ(mode, 0755) << path.toStdString();
        }
    }
    EXPECT_GT(seen, 8);
}
