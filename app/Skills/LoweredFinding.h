#pragma once

#include "Skills/CommentLanguage.h"
#include "Skills/SecurityFinding.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

class FirstReadFence;

// A finding reported one step milder because its line was read as a comment,
// in the languages given: the line runs after all when a program of the
// package reads its own text in any of them (PackageSelfReading).
struct LoweredFinding
{
    // Where it sits in the findings it was appended to.
    qsizetype index = 0;
    CommentLanguageSet languages = 0;
};

namespace SkillSecurityScanner {

// The line rules over one text file, as scanText, lowering every line its
// readers take for a comment, whatever the rest of the package does; each
// finding lowered is appended to lowered. firstReadFence: over utf8Text.
// acrossLines: the text is also read as a shell reads a whole file (not
// Markdown, whose fences are handed over one by one).
void scanTextLowering(QByteArrayView utf8Text, const QString &relativePath, QList<SecurityFinding> &findings,
    bool executable, QList<LoweredFinding> &lowered, FirstReadFence &firstReadFence, bool acrossLines = true);

// The line rules over a data file's bytes, whatever they hold: no line is a
// comment, and no notice of how readable a line is is drawn from them.
void scanData(QByteArrayView bytes, const QString &relativePath, QList<SecurityFinding> &findings);

// What a finding shows of the line it is on: its first characters, as every
// line rule shows them.
QString snippetOfLine(QByteArrayView line);

// The finding as its rule reports a line that is no comment.
void raiseLowered(SecurityFinding &finding);

// Raises each lowered finding read in a language of readingThemselves.
void raiseLowered(QList<SecurityFinding> &findings, const QList<LoweredFinding> &lowered,
    CommentLanguageSet readingThemselves);

} // namespace SkillSecurityScanner
