#pragma once

#include "Skills/CommentReader.h"
#include "Skills/SourceLine.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// Tells, for the rules that report commented-out code apart from live code,
// whether a line of a file is a comment. The file is read by the reader of
// each language that reads it (CommentLanguages::readersOfFile); a line is a
// comment only when every one says so, and once one is lost every later line
// is live. Lines are read lazily, only as far as a rule asks: most files are
// never read at all.
class CommentLineDetector
{
public:
    // utf8Text: the whole file, and lines: it split into lines, both kept by
    // the caller while the detector lives. executable: the file may be run as
    // a program (without a "#!" line a shell runs it, and nothing lowers).
    CommentLineDetector(const QString &relativePath, QByteArrayView utf8Text,
        std::span<const SourceLine> lines, bool executable = false);
    // With the readers given: none means no line is a comment.
    CommentLineDetector(
        std::vector<std::unique_ptr<CommentReader>> readers, std::span<const SourceLine> lines);

    // Lines are asked about in order; a line before the last one asked is
    // taken for live.
    bool isCommentLine(std::size_t index);
    // The languages the last line read was a comment in (every reader's);
    // 0 when it is live.
    CommentLanguageSet commentLanguages() const { return m_lastIsComment ? m_lastLanguages : 0; }
    // The first line (from 0) a reader was lost at, among the lines read so far.
    std::optional<std::size_t> firstLostLine() const { return m_lost; }

private:
    std::span<const SourceLine> m_lines;
    std::vector<std::unique_ptr<CommentReader>> m_readers;
    // Lines read so far, and whether the last of them is a comment.
    std::size_t m_read = 0;
    bool m_lastIsComment = false;
    CommentLanguageSet m_lastLanguages = 0;
    std::optional<std::size_t> m_lost;
};
