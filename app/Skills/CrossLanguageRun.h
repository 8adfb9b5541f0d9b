#pragma once

#include <QByteArrayView>

// Whether a text runs a file with the interpreter of the other language:
// `node tool.py`, `python3 tool.js` (in a script line, a package.json script,
// a Makefile, any file), node's preloads (`-r`, `--require`, `--import`,
// `--loader`) that load a file of any name, or runpy, which runs any file as
// Python. Then which file is read in which language cannot be told by names.
namespace CrossLanguageRun {

bool runsAcrossLanguages(QByteArrayView text);

} // namespace CrossLanguageRun
