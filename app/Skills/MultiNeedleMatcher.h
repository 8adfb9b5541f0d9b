#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Finds which of many ASCII needles occur in a text in one pass over its bytes
// (an Aho-Corasick automaton over byte classes). Each needle carries a group
// mask; a match reports the union of the masks of every needle found. ASCII
// letters match either case, so ASCII text needs no lower-casing first.
class MultiNeedleMatcher
{
public:
    explicit MultiNeedleMatcher(const QList<std::pair<QByteArray, std::uint32_t>> &needles);

    struct Match
    {
        std::uint32_t groups = 0;
        // False when a byte above 0x7F was seen.
        bool ascii = true;
    };
    Match match(QByteArrayView text) const;
    // The same, and where each needle found ends (one past its last byte),
    // in order: a text searched for its needles only is read there alone.
    Match match(QByteArrayView text, std::vector<qsizetype> &needleEnds) const;
    // The match of each text into the same place of matches (as long as
    // texts). Several texts are walked at once: a step of one does not wait
    // for the step before it of another.
    void matchEach(std::span<const QByteArrayView> texts, std::span<Match> matches) const;

private:
    int m_classCount = 1;
    std::uint8_t m_classOf[256] = {};
    int m_rowWidth = 2;
    std::vector<std::uint32_t> m_table;
};
