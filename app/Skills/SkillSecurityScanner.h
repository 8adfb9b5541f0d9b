#pragma once

#include "Skills/SkillSecurityReport.h"

#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Static review of a downloaded skill package: walks every file, reports
// hidden paths and dependency manifests, and runs the line rules over each
// text file. Reads only; never changes, runs or follows anything out of the package.
namespace SkillSecurityScanner {

// Raises FileError for the first regular file that cannot be read. A link is
// followed only to a target inside the package; a missing or unlistable
// folder gives an empty report. Every file is read or reported unscannable
// (a critical finding of its own): only a file whose first bytes name a
// data format nothing runs (PackageFileText::isDataFormat) is left unread
// without a word, since a loader runs a file of any name. A file that a
// shell or an agent would run or follow is judged by its raw bytes: a zero
// byte anywhere in it, as UTF-16 and UTF-32 have, leaves it unscanned (a
// shell drops zero bytes and reads the rest); only PowerShell, which decodes
// a file by its byte-order mark, has such text decoded. Other text in UTF-16
// or UTF-32 that opens with a mark is decoded and scanned. Archives
// (PackageArchive) are read in memory, each member scanned as a file named
// "<archive>!/<member>". A comment lowers only in a package understood as a
// whole: none when it holds programs of both Python and JavaScript, or a
// file an interpreter's name could find. executables: paths relative to the
// folder, as native bytes, that count as executable besides those whose
// execute bit is set now (the package's own record of them, once stripped).
// Findings one review lists at most; past them, one critical finding says so.
inline constexpr qsizetype maxFindings = 2000;

SkillSecurityReport scan(const QString &folder, const QSet<QByteArray> &executables = {});

// The line rules over one text file: UTF-8, or bytes that are not (read with
// replacement characters). Lines end at LF, CR LF and a lone CR. Findings are
// appended in line order, rule order within a line. executable: the file may
// be run as a program (it had an execute bit).
void scanText(QByteArrayView utf8Text, const QString &relativePath, QList<SecurityFinding> &findings,
    bool executable = false);

// The lower-case file names reported as dependency manifests.
const QStringList &dependencyManifestNames();

// What a token's body is made of: letters, digits, '_' and '-' (word);
// upper-case letters and digits; hex digits; base64 and base64url; word
// bytes and dots.
enum class TokenBytes : std::uint8_t { word, upper, hex, base64, dotted };

// A shape of token one service issues: its prefix (as written, case
// counts), the shortest body after it, and a real-format example.
struct TokenShape
{
    const char *prefix;
    int minimum;
    const char *example;
    TokenBytes bytes = TokenBytes::word;
};

// Every known shape: a token of one is a credential whatever the setting's name.
const std::vector<TokenShape> &tokenShapes();

} // namespace SkillSecurityScanner
