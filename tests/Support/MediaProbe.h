#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tandrel::test {

// What a program prints (standard output and error together, trimmed), with
// its exit code; -1 when it did not finish within a minute.
std::pair<int, QString> runForOutput(const QString &program, const QStringList &arguments);

// A movie's or sound file's length as ffprobe reads it; none when it cannot.
std::optional<double> mediaSeconds(const QString &path);

} // namespace tandrel::test
