#pragma once

#include "Skills/CommentLanguage.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class FirstReadFence;

// Whether a program of the package reads its own text, in Python or in
// JavaScript. A program's text is reachable from any of its modules (a
// helper reading sys.argv[0] reads the main script), so one Python file or
// Python fence that names its source (SelfReadingSource) keeps every Python
// line of the package from being lowered, and the same for JavaScript. Files
// are gathered while the package is walked and judged once, afterwards, for
// the languages asked only.
class PackageSelfReading
{
public:
    // Keeps the file's text (shared, not copied) when it may be a program of
    // either language: a Python or JavaScript file by its name or its "#!"
    // line, a file whose name places it in no other language, or Markdown
    // that may hold a fence of one.
    // firstReadFence: over utf8Text, asked again by the comment readers.
    void add(const QString &relativePath, const QByteArray &utf8Text, FirstReadFence &firstReadFence);
    // The languages among those asked in which some program of the package
    // names its own source. Once the texts kept pass a limit, the package is
    // taken to read itself in every language asked.
    CommentLanguageSet languagesReadingThemselves(CommentLanguageSet asked);

private:
    struct Program
    {
        QString relativePath;
        QByteArray text;
        CommentLanguageSet languages = 0;
    };

    // Which of the languages some program names its source in.
    CommentLanguageSet readingThemselves(CommentLanguageSet languages) const;

    std::vector<Program> m_programs;
    qsizetype m_keptBytes = 0;
    bool m_tooLarge = false;
    // By language: python, javascript.
    std::array<std::optional<bool>, 2> m_verdicts;
};
