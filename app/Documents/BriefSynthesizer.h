#pragma once

#include "Documents/FeedbackBrief.h"
#include "Library/Session.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The optional AI pass over a review brief: hands context.json with a fixed
// instruction to `claude -p` and decodes the JSON object of its answer.
namespace BriefSynthesizer {

struct Config
{
    QString model;
    double timeout = 90.0;
};

// Blocks until the tool has ended (at most about timeout seconds plus a short
// grace for it to stop); nothing on any failure. Never raises.
std::optional<FeedbackBrief> synthesize(const Session &session, const Config &config);

// Runs `claude` through the user's login shell with the prompt file on its
// standard input, in its own process group; the standard output when it exits 0.
std::optional<QString> runClaude(const QString &promptFile, const QString &workingDirectory,
    const Config &config, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The text from the first "{" to the last "}" decoded as a brief with items.
std::optional<FeedbackBrief> decodeBrief(const QString &answer);

// The instruction that precedes context.json in the prompt.
QString instructionText();
// The shell command line that runClaude hands to the login shell.
QString commandLine(const QString &promptFile, const Config &config);

} // namespace BriefSynthesizer
