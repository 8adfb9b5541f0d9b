#pragma once

#include <QByteArrayView>

// Whether a line of a script or instructions runs what it downloads, with no
// check between the download and the interpreter: a download (curl, wget,
// aria2c, PowerShell's Invoke-WebRequest or DownloadString) piped into an
// interpreter (`| sh`, `|& sudo -E bash -s`, `| python3 -`, `| iex`), or
// substituted into one (`sh <(curl …)`, `eval "$(wget -qO- …)"`,
// `python3 -c "$(curl …)"`, `iex (iwr …)`). Read case-blind, at any
// quoting: a string that holds such a command runs it once it is passed on.
namespace DownloadRun {

bool runsDownload(QByteArrayView line);

} // namespace DownloadRun
