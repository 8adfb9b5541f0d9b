#include "Skills/FirstReadFence.h"

#include "Skills/CommentLanguages.h"

std::optional<qsizetype> FirstReadFence::opening()
{
    if (!m_searched) {
        m_opening = CommentLanguages::firstReadFence(m_text);
        m_searched = true;
    }
    return m_opening;
}
