#include "Skills/MultiNeedleMatcher.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>

MultiNeedleMatcher::MultiNeedleMatcher(const QList<std::pair<QByteArray, std::uint32_t>> &needles)
{
    // Class 0 stands for every byte no needle uses; upper-case letters share
    // the class of their lower-case form.
    for (const auto &[needle, groups] : needles) {
        for (const char c : needle) {
            const auto byte = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
            if (m_classOf[byte] == 0)
                m_classOf[byte] = static_cast<std::uint8_t>(m_classCount++);
        }
    }
    for (int c = 'A'; c <= 'Z'; ++c)
        m_classOf[c] = m_classOf[c - 'A' + 'a'];

    // The trie, then failure links turn it into a complete automaton (breadth first).
    std::vector<std::vector<int>> trie(1, std::vector<int>(m_classCount, -1));
    std::vector<std::uint32_t> output(1, 0);
    for (const auto &[needle, groups] : needles) {
        int state = 0;
        for (const char c : needle) {
            const int cls = m_classOf[static_cast<unsigned char>(c)];
            if (trie[state][cls] < 0) {
                trie[state][cls] = static_cast<int>(trie.size());
                trie.emplace_back(m_classCount, -1);
                output.push_back(0);
            }
            state = trie[state][cls];
        }
        output[state] |= groups;
    }
    std::vector<int> failure(trie.size(), 0);
    std::deque<int> queue;
    for (int cls = 0; cls < m_classCount; ++cls) {
        int &child = trie[0][cls];
        if (child < 0) {
            child = 0;
        } else {
            failure[child] = 0;
            queue.push_back(child);
        }
    }
    while (!queue.empty()) {
        const int state = queue.front();
        queue.pop_front();
        output[state] |= output[failure[state]];
        for (int cls = 0; cls < m_classCount; ++cls) {
            int &child = trie[state][cls];
            const int fallback = trie[failure[state]][cls];
            if (child < 0) {
                child = fallback;
            } else {
                failure[child] = fallback;
                queue.push_back(child);
            }
        }
    }
    // One row per state: the next state for every class, then the state's
    // groups; next states are stored as row offsets, so a step is one load.
    m_rowWidth = m_classCount + 1;
    m_table.resize(trie.size() * m_rowWidth);
    for (std::size_t state = 0; state < trie.size(); ++state) {
        std::uint32_t *row = m_table.data() + state * m_rowWidth;
        for (int cls = 0; cls < m_classCount; ++cls)
            row[cls] = static_cast<std::uint32_t>(trie[state][cls] * m_rowWidth);
        row[m_classCount] = output[state];
    }
}

namespace {

// Whether every byte is below 0x80, eight at a time (the last eight may
// overlap the ones before): kept out of the automaton's step.
bool allAscii(const unsigned char *bytes, qsizetype size)
{
    std::uint64_t high = 0;
    if (size < 8) {
        for (qsizetype at = 0; at < size; ++at)
            high |= bytes[at];
        return (high & 0x80) == 0;
    }
    std::uint64_t word = 0;
    for (qsizetype at = 0; at + 8 < size; at += 8) {
        std::memcpy(&word, bytes + at, sizeof word);
        high |= word;
    }
    std::memcpy(&word, bytes + size - 8, sizeof word);
    high |= word;
    return (high & 0x8080808080808080ULL) == 0;
}

} // namespace

MultiNeedleMatcher::Match MultiNeedleMatcher::match(QByteArrayView text) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    std::uint32_t groups = 0;
    std::size_t state = 0;
    const std::uint32_t *table = m_table.data();
    // A state's groups stand at its row's end: one load and an OR per byte.
    const std::uint32_t *groupsOf = table + m_classCount;
    const std::uint8_t *classOf = m_classOf;
    qsizetype at = 0;
    for (; at + 4 <= size; at += 4) {
        state = table[state + classOf[bytes[at]]];
        groups |= groupsOf[state];
        state = table[state + classOf[bytes[at + 1]]];
        groups |= groupsOf[state];
        state = table[state + classOf[bytes[at + 2]]];
        groups |= groupsOf[state];
        state = table[state + classOf[bytes[at + 3]]];
        groups |= groupsOf[state];
    }
    for (; at < size; ++at) {
        state = table[state + classOf[bytes[at]]];
        groups |= groupsOf[state];
    }
    return { groups, allAscii(bytes, size) };
}

MultiNeedleMatcher::Match MultiNeedleMatcher::match(
    QByteArrayView text, std::vector<qsizetype> &needleEnds) const
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    std::uint32_t groups = 0;
    std::size_t state = 0;
    const std::uint32_t *table = m_table.data();
    const std::uint32_t *groupsOf = table + m_classCount;
    const std::uint8_t *classOf = m_classOf;
    // Most steps end in a state with no needle: the test is the whole cost.
    const auto step = [&](qsizetype at) {
        state = table[state + classOf[bytes[at]]];
        if (const std::uint32_t found = groupsOf[state]) [[unlikely]] {
            groups |= found;
            needleEnds.push_back(at + 1);
        }
    };
    qsizetype at = 0;
    for (; at + 4 <= size; at += 4) {
        step(at);
        step(at + 1);
        step(at + 2);
        step(at + 3);
    }
    for (; at < size; ++at)
        step(at);
    return { groups, allAscii(bytes, size) };
}

void MultiNeedleMatcher::matchEach(std::span<const QByteArrayView> texts, std::span<Match> matches) const
{
    // One walk per lane; a lane that ends its text takes the next one.
    struct Lane
    {
        const unsigned char *next = nullptr;
        qsizetype left = 0;
        std::uint32_t state = 0;
        std::uint32_t groups = 0;
        std::size_t index = 0;
        bool busy = false;
    };
    constexpr int laneCount = 4;
    Lane lanes[laneCount];
    std::size_t nextText = 0;
    const auto take = [&](Lane &lane) {
        if (lane.busy) {
            const QByteArrayView text = texts[lane.index];
            matches[lane.index]
                = { lane.groups, allAscii(reinterpret_cast<const unsigned char *>(text.data()), text.size()) };
        }
        lane.busy = false;
        while (nextText < texts.size()) {
            const QByteArrayView text = texts[nextText];
            const std::size_t index = nextText++;
            if (text.isEmpty()) {
                matches[index] = {};
                continue;
            }
            lane = { reinterpret_cast<const unsigned char *>(text.data()), text.size(), 0, 0, index, true };
            return;
        }
    };
    const std::uint32_t *table = m_table.data();
    const std::uint32_t *groupsOf = table + m_classCount;
    const std::uint8_t *classOf = m_classOf;
    for (Lane &lane : lanes)
        take(lane);
    // While every lane has a text, all walk as far as the shortest goes; the
    // lanes' walks are held in locals, so a step touches no memory but the tables.
    while (std::all_of(std::begin(lanes), std::end(lanes), [](const Lane &lane) { return lane.busy; })) {
        qsizetype steps = lanes[0].left;
        for (const Lane &lane : lanes)
            steps = std::min(steps, lane.left);
        const unsigned char *p0 = lanes[0].next;
        const unsigned char *p1 = lanes[1].next;
        const unsigned char *p2 = lanes[2].next;
        const unsigned char *p3 = lanes[3].next;
        std::size_t s0 = lanes[0].state, s1 = lanes[1].state, s2 = lanes[2].state, s3 = lanes[3].state;
        std::uint32_t g0 = lanes[0].groups, g1 = lanes[1].groups, g2 = lanes[2].groups, g3 = lanes[3].groups;
        for (qsizetype k = 0; k < steps; ++k) {
            s0 = table[s0 + classOf[p0[k]]];
            s1 = table[s1 + classOf[p1[k]]];
            s2 = table[s2 + classOf[p2[k]]];
            s3 = table[s3 + classOf[p3[k]]];
            g0 |= groupsOf[s0];
            g1 |= groupsOf[s1];
            g2 |= groupsOf[s2];
            g3 |= groupsOf[s3];
        }
        lanes[0].state = std::uint32_t(s0), lanes[1].state = std::uint32_t(s1);
        lanes[2].state = std::uint32_t(s2), lanes[3].state = std::uint32_t(s3);
        lanes[0].groups = g0, lanes[1].groups = g1, lanes[2].groups = g2, lanes[3].groups = g3;
        for (Lane &lane : lanes) {
            lane.next += steps;
            lane.left -= steps;
            if (lane.left == 0)
                take(lane);
        }
    }
    // No text is left to take: the lanes still busy finish alone.
    for (Lane &lane : lanes) {
        while (lane.busy && lane.left > 0) {
            lane.state = table[lane.state + classOf[*lane.next++]];
            lane.groups |= groupsOf[lane.state];
            --lane.left;
        }
        take(lane);
    }
}
