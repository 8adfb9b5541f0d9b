#include "Skills/CommentLineDetector.h"

#include "Skills/CommentLanguages.h"

CommentLineDetector::CommentLineDetector(
    const QString &relativePath, QByteArrayView utf8Text, std::span<const SourceLine> lines, bool executable)
    : CommentLineDetector(CommentLanguages::readersOfFile(relativePath, utf8Text, executable), lines)
{
}

CommentLineDetector::CommentLineDetector(
    std::vector<std::unique_ptr<CommentReader>> readers, std::span<const SourceLine> lines)
    : m_lines(lines)
    , m_readers(std::move(readers))
{
}

bool CommentLineDetector::isCommentLine(std::size_t index)
{
    if (m_readers.empty() || m_lost || index >= m_lines.size())
        return false;
    if (index + 1 < m_read)
        return false;
    while (m_read <= index) {
        const SourceLine &line = m_lines[m_read];
        bool comment = true;
        CommentLanguageSet languages = 0;
        for (const auto &reader : m_readers) {
            const LineReading reading
                = m_read == index ? reader->read(line.text, line.end) : reader->pass(line.text, line.end);
            if (reading == LineReading::lost) {
                m_lost = m_read;
                m_lastIsComment = false;
                ++m_read;
                return false;
            }
            comment = comment && reading == LineReading::comment;
            languages |= languageBit(reader->languageOfLastLine());
        }
        m_lastIsComment = comment;
        m_lastLanguages = languages;
        ++m_read;
    }
    return m_lastIsComment;
}
