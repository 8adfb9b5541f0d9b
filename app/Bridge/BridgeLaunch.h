#pragma once

#include <QString>

#include <functional>

#include <optional>

// The steps every AI tool hand-over shares: write the prompt file and the launch
// script into the folder, make the script executable, run it in a terminal.
// File errors are ignored: the terminal then shows the script fail.
namespace BridgeLaunch {

struct Files
{
    QString folder;
    QString promptFileName;
    QString promptText;
    QString scriptFileName;
    QString windowTitle;
    std::optional<QString> subtitle;
};

// Builds the script from the prompt file's path, then writes both and launches.
// Returns the launch script's path.
QString run(const Files &files, const std::function<QString(const QString &promptPath)> &makeScript);

// A bundled prompt text (":/prompts/<name>").
QString promptText(const QString &fileName);
// name when not empty, else id.
QString label(const std::optional<QString> &name, const QString &id);
inline QString label(const QString &name, const QString &id)
{
    return label(std::optional<QString>(name), id);
}

// The parts of a launch script that insert values: each value is one shell word.
QString cdLine(const QString &folder);
QString firstTurnAssignment(const QString &promptPath, const QString &documentName);
// A quoted here-document (no expansion inside) whose delimiter cannot occur in text.
QString hereDocument(const QString &text, const QString &baseDelimiter);
// Text for a banner line: no line breaks.
QString oneLine(const QString &text);

} // namespace BridgeLaunch
