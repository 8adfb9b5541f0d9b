#include "Skills/MultiNeedleMatcher.h"

#include <algorithm>
#include <cctype>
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

MultiNeedleMatcher::Match MultiNeedleMatcher::match(QByteArrayView text) const
{
    std::uint32_t groups = 0;
    unsigned char high = 0;
    std::uint32_t state = 0;
    const std::uint32_t *table = m_table.data();
    const int groupsAt = m_classCount;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        high |= byte;
        state = table[state + m_classOf[byte]];
        groups |= table[state + groupsAt];
    }
    return { groups, (high & 0x80) == 0 };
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
        unsigned char high = 0;
        std::size_t index = 0;
        bool busy = false;
    };
    constexpr int laneCount = 4;
    Lane lanes[laneCount];
    std::size_t nextText = 0;
    const auto take = [&](Lane &lane) {
        if (lane.busy)
            matches[lane.index] = { lane.groups, (lane.high & 0x80) == 0 };
        lane.busy = false;
        while (nextText < texts.size()) {
            const QByteArrayView text = texts[nextText];
            const std::size_t index = nextText++;
            if (text.isEmpty()) {
                matches[index] = {};
                continue;
            }
            lane
                = { reinterpret_cast<const unsigned char *>(text.data()), text.size(), 0, 0, 0, index, true };
            return;
        }
    };
    const std::uint32_t *table = m_table.data();
    const int groupsAt = m_classCount;
    const auto step = [&](Lane &lane) {
        const unsigned char byte = *lane.next++;
        lane.high |= byte;
        lane.state = table[lane.state + m_classOf[byte]];
        lane.groups |= table[lane.state + groupsAt];
    };
    for (Lane &lane : lanes)
        take(lane);
    // While every lane has a text, all walk as far as the shortest goes.
    while (std::all_of(std::begin(lanes), std::end(lanes), [](const Lane &lane) { return lane.busy; })) {
        qsizetype steps = lanes[0].left;
        for (const Lane &lane : lanes)
            steps = std::min(steps, lane.left);
        for (qsizetype k = 0; k < steps; ++k) {
            step(lanes[0]);
            step(lanes[1]);
            step(lanes[2]);
            step(lanes[3]);
        }
        for (Lane &lane : lanes) {
            lane.left -= steps;
            if (lane.left == 0)
                take(lane);
        }
    }
    // No text is left to take: the lanes still busy finish alone.
    for (Lane &lane : lanes) {
        while (lane.busy && lane.left > 0) {
            step(lane);
            --lane.left;
        }
        take(lane);
    }
}
