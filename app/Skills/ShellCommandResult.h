#pragma once

#include <QString>

// What one finished outside command printed, decoded as UTF-8 ("" when it is not).
struct ShellCommandResult
{
    int exitStatus = 0;
    QString standardOutput;
    QString standardError;

    bool operator==(const ShellCommandResult &other) const = default;
};
