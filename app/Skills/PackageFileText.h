#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// What the scanner makes of a package file's bytes before its line rules run.
namespace PackageFileText {

// Text in UTF-16 or UTF-32 that opens with its byte-order mark (as PowerShell
// and Notepad write it), as UTF-8 without the mark; sequences that do not
// decode become replacement characters. nullopt for bytes without such a mark.
std::optional<QByteArray> fromMarkedUnicode(QByteArrayView bytes);

// Whether a shell or an agent would run or follow the file: it is executable,
// opens with "#!" (after a UTF-8 byte-order mark, too), has a script extension
// or is Markdown. name: the file's own name; head: its first bytes.
bool isRunnable(const QString &name, QByteArrayView head, bool executable);

// Whether a loader or an interpreter runs the file as compiled code, which no
// line rule can read: by its first bytes (ELF, Python bytecode, WebAssembly,
// a Java class, a zip archive named ".jar") or by its name (".pyc", ".pyo",
// ".so", ".node", ".wasm", ".class", ".jar"). Images and other data are not.
bool isCompiledCode(const QString &name, QByteArrayView head);

// Whether the first bytes name a data format that no interpreter or loader
// runs: images (PNG, JPEG, GIF, WebP, ICO, BMP, TIFF), PDF, fonts (WOFF,
// WOFF2, TrueType, OpenType) and audio and video containers. Only such a
// file may be left unread without a word: require, runpy, exec(open(...))
// and a shell run a file of any name.
bool isDataFormat(QByteArrayView head);

// Whether a "#!" line or env could find the file as an interpreter by its
// name: python (with a version, too), node, env, a shell and the like.
bool isInterpreterName(QStringView name);

// Whether the program that runs the file decodes it by its byte-order mark:
// PowerShell's files (.ps1, .psm1, .psd1), unless executable, when a shell
// may run one that has no "#!" line.
bool isDecodedByItsMark(const QString &name, bool executable);

} // namespace PackageFileText
