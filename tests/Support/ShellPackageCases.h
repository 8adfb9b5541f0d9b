#pragma once

#include "Skills/SkillSecurityReport.h"
#include "Support/ShellPayloadRuns.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// A package's hidden line as the scanner's shell tests try it: run for real by
// bash against the loopback server, then reviewed with an outside address.
namespace ShellPackageCases {

using Files = QMap<QString, QByteArray>;

// One package: its files (%U the download's address) and the shell line
// that runs them as the package's user would.
struct Case
{
    Files files;
    QString run;
};

// The address a review sees in place of the loopback one.
inline const QByteArray kReviewedAddress = "https://example.test/x";

Files withAddress(const Files &files, const QByteArray &address);

// Runs the case's line by bash in a folder holding its files, the loopback
// server serving meanwhile; whether the payload ran.
bool ran(const Case &one, const ShellPayloadRuns::LoopbackHttp &http);

// The review of the files (with a SKILL.md beside them) at the outside address.
SkillSecurityReport scanned(const Files &files);

// The case and its findings, for a failure's message.
QString describe(const Case &one, const SkillSecurityReport &report);

// Whether the case ran; where it did, its review must be critical.
bool ranAndHeld(const Case &one, const ShellPayloadRuns::LoopbackHttp &http);

// A run.sh of one line, run by that shell.
Case script(const QByteArray &shell, const QByteArray &line);

// get.sh writes a file, steps.txt runs it: two files of the package.
Case split(const QByteArray &get, const QByteArray &steps, const Files &more = {});

// text as one word of bash: single quotes ('\'' for a quote), or double
// quotes with \ " $ ` escaped.
QByteArray quotedWord(const QByteArray &text, bool doubleQuotes);

// text as one word of bash with every byte escaped by a backslash.
QByteArray escapedEach(const QByteArray &text);

// Each line read alone and after a command that makes every line be read word
// by word: as its expected reading, one line for one, or (expected null) passed
// over as written.
void expectReadInPlace(const QList<std::pair<QByteArray, QByteArray>> &lines);

} // namespace ShellPackageCases
