#pragma once

#include <QString>

#include <optional>

// Where the embedded terminal's script is: not started, running, or ended
// with its exit code when known.
struct TerminalRunState
{
    enum class Kind { idle, running, exited };

    Kind kind = Kind::idle;
    std::optional<int> exitCode;

    static TerminalRunState idle() { return {}; }
    static TerminalRunState running() { return { Kind::running, std::nullopt }; }
    static TerminalRunState exited(std::optional<int> code) { return { Kind::exited, code }; }
    bool operator==(const TerminalRunState &) const = default;

    enum class BadgeTone { running, finished, failed };
    struct Badge
    {
        QString text;
        QString symbol;
        BadgeTone tone;
    };
    Badge badge() const
    {
        if (kind != Kind::exited)
            return { QStringLiteral("Running"), QStringLiteral("circle.fill"), BadgeTone::running };
        if (exitCode == 0)
            return { QStringLiteral("Finished \u2014 switch back to Tandrel"), QStringLiteral("checkmark.seal.fill"),
                     BadgeTone::finished };
        return { QStringLiteral("Ended (exit %1)").arg(exitCode ? QString::number(*exitCode) : QStringLiteral("?")),
                 QStringLiteral("exclamationmark.triangle.fill"), BadgeTone::failed };
    }
};
