#include "Skills/PackageSelfReading.h"

#include "Skills/CommentLanguages.h"
#include "Skills/MarkdownFencedBlocks.h"
#include "Skills/SelfReadingSource.h"

namespace {

// Beyond this much text of programs the package is not judged but taken to
// read itself: its lines keep the severity of code.
constexpr qsizetype keptBytesLimit = 64 * 1024 * 1024;

std::size_t slotOf(CommentLanguage language)
{
    return language == CommentLanguage::python ? 0 : 1;
}

QByteArray baseName(const QString &relativePath)
{
    return QStringView(relativePath).sliced(relativePath.lastIndexOf(QLatin1Char('/')) + 1).toUtf8();
}

} // namespace

void PackageSelfReading::add(const QString &relativePath, const QByteArray &utf8Text)
{
    const qsizetype lineEnd = utf8Text.indexOf('\n');
    const QByteArrayView firstLine
        = lineEnd < 0 ? QByteArrayView(utf8Text) : QByteArrayView(utf8Text).first(lineEnd);
    CommentLanguageSet languages = CommentLanguages::programLanguagesOf(relativePath, firstLine);
    if ((languages & languageBit(CommentLanguage::markdown)) && !CommentLanguages::mayHoldReadFence(utf8Text))
        languages &= ~languageBit(CommentLanguage::markdown);
    if (!languages)
        return;
    m_keptBytes += utf8Text.size();
    if (m_keptBytes > keptBytesLimit) {
        m_tooLarge = true;
        m_programs.clear();
        m_programs.shrink_to_fit();
    }
    if (!m_tooLarge)
        m_programs.push_back({ relativePath, utf8Text, languages });
}

CommentLanguageSet PackageSelfReading::languagesReadingThemselves(CommentLanguageSet asked)
{
    CommentLanguageSet found = 0;
    for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
        if (!(asked & languageBit(language)))
            continue;
        std::optional<bool> &verdict = m_verdicts[slotOf(language)];
        if (!verdict)
            verdict = m_tooLarge || readsItself(language);
        if (*verdict)
            found |= languageBit(language);
    }
    return found;
}

bool PackageSelfReading::readsItself(CommentLanguage language) const
{
    for (const Program &program : m_programs) {
        const QByteArray name = baseName(program.relativePath);
        if ((program.languages & languageBit(language))
            && SelfReadingSource::namesItsOwnSource(program.text, name, language))
            return true;
        if (!(program.languages & languageBit(CommentLanguage::markdown)))
            continue;
        // A fence is a program of its language; the Markdown file's own name
        // in it reads the file.
        for (const MarkdownFencedBlock &block : MarkdownFencedBlocks::read(program.text)) {
            if (CommentLanguages::ofFenceInfo(block.language) == language
                && SelfReadingSource::namesItsOwnSource(block.lines.join('\n'), name, language))
                return true;
        }
    }
    return false;
}
