#include "Skills/PackageSelfReading.h"

#include "Skills/CommentLanguages.h"
#include "Skills/FirstReadFence.h"
#include "Skills/MarkdownFencedBlocks.h"
#include "Skills/PlainFencedBlocks.h"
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

void PackageSelfReading::add(
    const QString &relativePath, const QByteArray &utf8Text, FirstReadFence &firstReadFence)
{
    const qsizetype lineEnd = utf8Text.indexOf('\n');
    const QByteArrayView firstLine
        = lineEnd < 0 ? QByteArrayView(utf8Text) : QByteArrayView(utf8Text).first(lineEnd);
    CommentLanguageSet languages = CommentLanguages::programLanguagesOf(relativePath, firstLine);
    if ((languages & languageBit(CommentLanguage::markdown)) && !firstReadFence.opening())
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
    CommentLanguageSet unjudged = 0;
    for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
        if ((asked & languageBit(language)) && !m_verdicts[slotOf(language)])
            unjudged |= languageBit(language);
    }
    if (unjudged) {
        const CommentLanguageSet found = m_tooLarge ? unjudged : readingThemselves(unjudged);
        for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
            if (unjudged & languageBit(language))
                m_verdicts[slotOf(language)] = (found & languageBit(language)) != 0;
        }
    }
    CommentLanguageSet found = 0;
    for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
        if ((asked & languageBit(language)) && m_verdicts[slotOf(language)].value_or(false))
            found |= languageBit(language);
    }
    return found;
}

CommentLanguageSet PackageSelfReading::readingThemselves(CommentLanguageSet languages) const
{
    CommentLanguageSet found = 0;
    const auto judge = [&](QByteArrayView text, QByteArrayView name, CommentLanguage language) {
        if ((languages & ~found & languageBit(language))
            && SelfReadingSource::namesItsOwnSource(text, name, language))
            found |= languageBit(language);
    };
    for (const Program &program : m_programs) {
        const QByteArray name = baseName(program.relativePath);
        for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
            if (program.languages & languageBit(language))
                judge(program.text, name, language);
        }
        if (!(program.languages & languageBit(CommentLanguage::markdown)))
            continue;
        // A fence is a program of its language, and the Markdown file's own
        // name in it reads the file. A fence's text is part of the file's: a
        // file that only the parser can read is parsed only when it names its
        // source somewhere.
        const CommentLanguageSet open = languages & ~found;
        if (!open)
            break;
        std::optional<std::vector<MarkdownFencedBlock>> blocks
            = PlainFencedBlocks::read(program.text, CommentLanguages::namesReadLanguage);
        CommentLanguageSet named = open;
        if (!blocks) {
            named = 0;
            for (const CommentLanguage language : { CommentLanguage::python, CommentLanguage::javascript }) {
                if ((open & languageBit(language))
                    && SelfReadingSource::namesItsOwnSource(program.text, name, language))
                    named |= languageBit(language);
            }
            if (!named)
                continue;
            blocks = MarkdownFencedBlocks::read(program.text, CommentLanguages::namesReadLanguage);
        }
        for (const MarkdownFencedBlock &block : *blocks) {
            const CommentLanguage language = CommentLanguages::ofFenceInfo(block.language);
            if (named & languageBit(language))
                judge(block.lines.join('\n'), name, language);
        }
        if ((found & languages) == languages)
            break;
    }
    return found;
}
