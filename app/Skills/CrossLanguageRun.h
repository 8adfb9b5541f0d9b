#pragma once

#include <QByteArrayView>

#include <functional>

// Whether a text runs a file in a way that leaves its language untold by its
// name, so that no comment of the package may lower:
// - an interpreter (a shell: sh, bash, dash, zsh, ksh, ".", source, exec;
//   node, deno, bun; python, pypy; perl, ruby, php) runs a file whose name
//   belongs to another language (`sh tool.js`, `node tool.py`), or one not in
//   the package (`sh setup.sh` after saving a Markdown block of any language),
//   or node preloads a file of any name (`-r`, `--require`, `--import`,
//   `--loader`), or runpy runs any file as Python;
// - text is piped, redirected or substituted into an interpreter (`| sh`,
//   `| python3`, `sh < file`, `eval "$(…)"`, `sh -c "$(…)"`, `<(…)`): what
//   reaches it cannot be told from the package.
// isPackageFile tells whether a file name (the last part of a path) names a
// file of the package.
namespace CrossLanguageRun {

bool runsAcrossLanguages(QByteArrayView text, const std::function<bool(QByteArrayView)> &isPackageFile = {});

// The same, over a data file's lines that read as text only (no control
// byte but tab and CR, and valid UTF-8): a loader that runs the file runs
// those, and a binary line's bytes spell a run by chance.
bool textLinesRunAcrossLanguages(
    QByteArrayView bytes, const std::function<bool(QByteArrayView)> &isPackageFile = {});

} // namespace CrossLanguageRun
