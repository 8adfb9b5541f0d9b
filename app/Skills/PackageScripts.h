#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>

// A package.json's "scripts" as the shell lines npm runs (their pre- and
// post- hooks included), each on the line of the file that holds its name,
// the rest of the lines left empty; nothing where the file is no JSON object.
namespace PackageScripts {

QByteArray lines(QByteArrayView json);

// The files a package.json's "bin" names (a path, or a map of names to
// paths), with the line of the file that names each: npm links and runs them.
struct NamedFile
{
    int line = 0;
    QByteArray path;
};
QList<NamedFile> binFiles(QByteArrayView json);

// Whether a package.json's "main" (or a string "exports") names a file node
// would run as JavaScript but whose name is of another language or none
// node gives one (tool.py, run.sh): `node .` and require() run it all the same.
bool mainOfAnotherLanguage(QByteArrayView json);

// The first line (1-based) of an npm or yarn settings file (.npmrc,
// .yarnrc, .yarnrc.yml) that names a program or code to run in npm's place
// or before it (node-options, script-shell, yarnPath…); 0 for none.
int lineNamingAProgram(QByteArrayView settings);

// The first line (1-based) of a git settings file that names a program to
// run (an alias, a pager, an editor, a hook path, a filter, an include); 0
// for none.
int gitLineNamingAProgram(QByteArrayView settings);

// Whether a file at that path reads as git's settings (.gitconfig, git/config).
// A settings file's name, also with a suffix that marks a template to be
// copied into place (.npmrc.example, .gitconfig.sample): judged as the
// settings it becomes.
QStringView withoutTemplateSuffix(QStringView name);
bool isGitSettingsFileName(QStringView path);

// Whether a settings file of that name is one npm or yarn reads.
bool isSettingsFileName(QStringView name);

} // namespace PackageScripts
