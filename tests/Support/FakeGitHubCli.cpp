#include "Support/FakeGitHubCli.h"

#include "Support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

const char fakeGh[] = R"sh(#!/bin/sh
{ for a in "$@"; do printf '[%s]' "$a"; done; echo; } >> "$FAKE_GH_DIR/calls.log"
case "$1" in
--version)
    if [ -e "$FAKE_GH_DIR/version-fails" ]; then echo "gh: broken" >&2; exit 1; fi
    echo "gh version 2.0.0 (fake)"; exit 0 ;;
repo)
    case "$2" in
    create)
        # Held: goes on once a line is written into the pipe (opened to read
        # and write, the open itself never waits).
        if [ -p "$FAKE_GH_DIR/hold" ]; then read -r go 0<> "$FAKE_GH_DIR/hold"; fi
        bare="$FAKE_GH_DIR/remotes/${3##*/}.git"
        if [ -e "$bare" ]; then echo "GraphQL: Name already exists on this account (createRepository)" >&2; exit 1; fi
        git init -q --bare "$bare" || exit 1
        case " $* " in *" --public "*) echo PUBLIC ;; *) echo PRIVATE ;; esac > "$bare/visibility"
        if [ -e "$FAKE_GH_DIR/fail-before-remote" ]; then echo "error connecting to api.github.com" >&2; exit 1; fi
        git remote add origin "$bare" || exit 1
        git push -q -u origin main 2>/dev/null || exit 1
        if [ -e "$FAKE_GH_DIR/fail-after-create" ]; then echo "error connecting to api.github.com" >&2; exit 1; fi
        exit 0 ;;
    view)
        [ -e "$FAKE_GH_DIR/view-empty" ] && exit 0
        if [ -e "$FAKE_GH_DIR/view-fails" ]; then echo "HTTP 502: Bad Gateway (https://api.github.com/graphql)" >&2; exit 1; fi
        bare="$FAKE_GH_DIR/remotes/${3##*/}.git"
        if [ ! -e "$bare" ]; then
            echo "GraphQL: Could not resolve to a Repository with the name 'tester/${3##*/}'. (repository)" >&2
            exit 1
        fi
        printf '{"url":"https://github.com/tester/%s","visibility":"%s"}\n' "${3##*/}" "$(cat "$bare/visibility")"
        exit 0 ;;
    esac ;;
esac
echo "unknown command \"$*\" for \"gh\"" >&2
exit 1
)sh";

void writeExecutable(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
}

} // namespace

FakeGitHubCli::FakeGitHubCli()
    : m_previousHome(qgetenv("HOME"))
    , m_previousPath(qgetenv("PATH"))
{
    const QString root = m_dir.path();
    QDir().mkpath(home());
    QDir().mkpath(remotes());
    QDir().mkpath(root + QStringLiteral("/bin"));
    QDir().mkpath(root + QStringLiteral("/git-only"));
    QFile config(home() + QStringLiteral("/.gitconfig"));
    if (config.open(QIODevice::WriteOnly))
        config.write("[user]\n\tname = Tandrel Test\n\temail = test@example.invalid\n"
                     "[init]\n\tdefaultBranch = main\n"
                     // The addresses "repo view" prints lead to the bare repositories.
                     "[url \""
            + QFile::encodeName(remotes()) + "/\"]\n\tinsteadOf = https://github.com/tester/\n");
    writeExecutable(root + QStringLiteral("/bin/gh"), fakeGh);
    QFile::link(QStringLiteral("/usr/bin/git"), root + QStringLiteral("/git-only/git"));
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("FAKE_GH_DIR", QFile::encodeName(root));
    qputenv("PATH", QFile::encodeName(root + QStringLiteral("/bin")) + ':' + m_previousPath);
}

FakeGitHubCli::~FakeGitHubCli()
{
    // A call still held goes on; one yet to come is not held.
    releaseCreate();
    ::unlink(QFile::encodeName(m_dir.path() + QStringLiteral("/hold")).constData());
    qputenv("HOME", m_previousHome);
    qputenv("PATH", m_previousPath);
    qunsetenv("FAKE_GH_DIR");
}

QString FakeGitHubCli::bareRepository(const QString &name) const
{
    return remotes() + QLatin1Char('/') + name + QStringLiteral(".git");
}

QStringList FakeGitHubCli::calls() const
{
    QFile log(m_dir.path() + QStringLiteral("/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeGitHubCli::setFlag(const char *name, bool on)
{
    const QString path = m_dir.path() + QLatin1Char('/') + QLatin1String(name);
    if (on) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(path);
    }
}

void FakeGitHubCli::setFailAfterCreate(bool fail)
{
    setFlag("fail-after-create", fail);
}

void FakeGitHubCli::setFailBeforeRemote(bool fail)
{
    setFlag("fail-before-remote", fail);
}

void FakeGitHubCli::setVersionFails(bool fail)
{
    setFlag("version-fails", fail);
}

void FakeGitHubCli::holdCreate()
{
    const QByteArray path = QFile::encodeName(m_dir.path() + QStringLiteral("/hold"));
    ::mkfifo(path.constData(), 0600);
}

bool FakeGitHubCli::releaseCreate()
{
    // Refused until the held "repo create" has the pipe open to read.
    const QByteArray path = QFile::encodeName(m_dir.path() + QStringLiteral("/hold"));
    const int pipe = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0)
        return false;
    const bool written = ::write(pipe, "go\n", 3) == 3;
    ::close(pipe);
    ::unlink(path.constData());
    return written;
}

void FakeGitHubCli::setViewFails(bool fail)
{
    setFlag("view-fails", fail);
}

void FakeGitHubCli::setViewPrintsNothing(bool empty)
{
    setFlag("view-empty", empty);
}

void FakeGitHubCli::hideGitHubCli()
{
    qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/git-only")));
}

void FakeGitHubCli::hideGit()
{
    qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/nothing")));
}

QString FakeGitHubCli::git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/usr/bin/git"), arguments);
    if (!endsWithin(process, 30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace tandrel::test
