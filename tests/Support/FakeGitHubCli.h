#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tandrel::test {

// A fake `gh` on PATH for the life of one test, beside the real git, in a temp
// HOME with a git identity. "repo create" makes a bare repository under
// remotes(), adds it as origin and pushes main; "repo view" prints its address
// and visibility as JSON, and the address leads git to the bare repository;
// every call's arguments are logged. The previous HOME and PATH come back
// afterwards.
class FakeGitHubCli
{
public:
    FakeGitHubCli();
    ~FakeGitHubCli();
    FakeGitHubCli(const FakeGitHubCli &) = delete;
    FakeGitHubCli &operator=(const FakeGitHubCli &) = delete;

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString remotes() const { return m_dir.path() + QStringLiteral("/remotes"); }
    // <remotes>/<NAME>.git
    QString bareRepository(const QString &name) const;
    // One line per call, each argument in brackets: "[repo][view][x]".
    QStringList calls() const;
    // "repo create" fails after creating and pushing; "repo view" prints nothing.
    void setFailAfterCreate(bool fail);
    // "repo create" makes the repository and fails before it adds origin.
    void setFailBeforeRemote(bool fail);
    // "gh --version" fails at once, "gh: broken" on its error output.
    void setVersionFails(bool fail);
    // "repo create" waits, once started, until released: work that lasts.
    void holdCreate();
    // True once the held call had the line that lets it go on.
    bool releaseCreate();
    // "repo view" fails; or succeeds printing nothing.
    void setViewFails(bool fail);
    void setViewPrintsNothing(bool empty);
    // PATH holds git but no gh, or neither.
    void hideGitHubCli();
    void hideGit();

    // `git <arguments>` run in folder; its standard output.
    static QString git(const QString &folder, const QStringList &arguments);

private:
    void setFlag(const char *name, bool on);

    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    QByteArray m_previousPath;
};

} // namespace tandrel::test
