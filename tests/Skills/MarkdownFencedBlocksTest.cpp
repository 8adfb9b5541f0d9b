#include "Skills/CommentLanguages.h"
#include "Skills/CommentLineDetector.h"
#include "Skills/MarkdownFencedBlocks.h"

#include "Support/ReferenceMarkdown.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using tandrel::test::ReferenceMarkdown::RenderedCodeBlock;

// The languages a block is read in, by the first word of its info string,
// written out here apart from the scanner's own table.
QString modelledLanguage(const QString &word)
{
    const QString lower = word.toLower();
    static const QRegularExpression python(QStringLiteral("^(py|python[0-9.]*)$"));
    if (python.match(lower).hasMatch())
        return QStringLiteral("python");
    if (QStringList { "js", "javascript", "node", "mjs", "cjs" }.contains(lower))
        return QStringLiteral("javascript");
    return {};
}

QString scannerLanguage(const QByteArray &word)
{
    switch (CommentLanguages::ofFenceInfo(word)) {
    case CommentLanguage::python:
        return QStringLiteral("python");
    case CommentLanguage::javascript:
        return QStringLiteral("javascript");
    case CommentLanguage::markdown:
    case CommentLanguage::none:
        break;
    }
    return {};
}

// "line: language | text" for every line read as Python or JavaScript (lines from 1).
using CodeLines = QMap<int, QString>;

CodeLines scannerCodeLines(const QByteArray &document)
{
    CodeLines lines;
    for (const MarkdownFencedBlock &block : MarkdownFencedBlocks::read(document)) {
        const QString language = scannerLanguage(block.language);
        if (language.isEmpty())
            continue;
        for (qsizetype k = 0; k < block.lines.size(); ++k)
            lines.insert(int(block.firstLine) + 1 + int(k), language + " | " + QString::fromUtf8(block.lines[k]));
    }
    return lines;
}

CodeLines renderedCodeLines(const QList<RenderedCodeBlock> &blocks)
{
    CodeLines lines;
    for (const RenderedCodeBlock &block : blocks) {
        const QString language = modelledLanguage(block.language);
        if (language.isEmpty())
            continue;
        QStringList text = block.text.split(QLatin1Char('\n'));
        // The rendered text ends every line with a line feed, the last too.
        if (text.last().isEmpty())
            text.removeLast();
        for (qsizetype k = 0; k < text.size(); ++k)
            lines.insert(block.fenceLine + 1 + int(k), language + " | " + text[k]);
    }
    return lines;
}

QString shown(const CodeLines &lines)
{
    QStringList out;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        out << QString::number(it.key()) + ": " + it.value();
    return out.join('\n');
}

// Fences of every indentation, kind and length, closed or not, inside the
// containers and after the blocks that change where a fence may stand.
QStringList generatedDocuments()
{
    const QStringList indents { "", " ", "  ", "   ", "    ", "\t" };
    const QStringList openers { "```", "````", "~~~", "~~~~" };
    const QStringList closers { "```", "````", "~~~", "``", "```` x", "" };
    const QStringList infos { "python", "js", "sh", "Py title=x", "javascript", "py&#116;hon", "{.python}",
        "PYTHON3", "node", "python,x", "ruby", "" };
    const QStringList body { "# a", "// b", "x = 1  # c", "", "\t# d", "  ```", "~~~" };
    // Each line of the fence and its body goes through a container.
    const QList<std::pair<QString, QString>> containers {
        { "", "" },
        { "> ", "> " },
        { "- ", "  " },
        { "1. a\n   - ", "     " },
        { "> - ", ">   " },
        { "Para\n", "" },
        { "Title\n===\n", "" },
        { "<div>\n", "" },
        { "<!--\n", "" },
        { "<script>\n", "" },
        { "<?x\n", "" },
        { "<!DOCTYPE html>\n", "" },
        { "<![CDATA[\n", "" },
        { "<custom-tag>\n", "" },
        { "- <!--\n", "  " },
        { "[x]: /url\n", "" },
        { "| a |\n| - |\n", "" },
    };
    const QStringList lineEnds { "\n", "\n", "\r\n", "\n", "\r" };
    QStringList documents;
    int n = 0;
    for (const QString &openIndent : indents) {
        for (const QString &opener : openers) {
            for (const QString &closeIndent : { QString(), QStringLiteral("   "), QStringLiteral("    ") }) {
                for (const QString &closer : closers) {
                    const auto &[first, rest] = containers[n % containers.size()];
                    const QString end = lineEnds[n % lineEnds.size()];
                    QStringList lines { first + openIndent + opener + infos[n % infos.size()] };
                    for (int k = 0; k < 3 + n % 4; ++k)
                        lines << rest + openIndent + body[(n + k) % body.size()];
                    if (!closer.isEmpty())
                        lines << rest + closeIndent + closer;
                    lines << "after" << "```py" << "# tail";
                    documents << lines.join(QLatin1Char('\n')).replace(QLatin1Char('\n'), end);
                    ++n;
                }
            }
        }
    }
    return documents;
}

QStringList repositoryDocuments()
{
    QStringList documents;
    const QString root = QStringLiteral(TANDREL_TEST_FIXTURES) + "/../..";
    for (const QString &folder : { QStringLiteral("tests/fixtures"), QStringLiteral("app/Resources"), QString() }) {
        QDirIterator files(root + "/" + folder, { "*.md" }, QDir::Files,
            folder.isEmpty() ? QDirIterator::NoIteratorFlags : QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                documents << QString::fromUtf8(file.readAll());
        }
    }
    return documents;
}

} // namespace

// The lines the scanner reads as Python or JavaScript are exactly those the
// cmark-gfm program shows in a code block of that language, with the same text.
TEST(MarkdownFencedBlocks, CodeLinesAreThoseCmarkGfmRendersAsCode)
{
    const QStringList documents = generatedDocuments() + repositoryDocuments();
    const auto rendered = tandrel::test::ReferenceMarkdown::fencedCodeBlocks(documents);
    ASSERT_EQ(rendered.size(), documents.size());
    int withCode = 0;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QByteArray document = documents[i].toUtf8();
        const CodeLines expected = renderedCodeLines(rendered[i]);
        const CodeLines read = scannerCodeLines(document);
        EXPECT_EQ(shown(read).toStdString(), shown(expected).toStdString())
            << "document " << i << ":\n" << document.toStdString();
        withCode += expected.isEmpty() ? 0 : 1;

        // What the scanner lowers lies inside those lines.
        QList<QByteArray> split = document.split('\n');
        if (document.contains('\r'))
            continue;
        std::vector<SourceLine> lines;
        for (const QByteArray &line : split)
            lines.push_back({ line, SourceLineEnd::lf });
        CommentLineDetector detector(QStringLiteral("SKILL.md"), document, lines);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (detector.isCommentLine(k)) {
                EXPECT_TRUE(expected.contains(int(k) + 1))
                    << "line " << k + 1 << " of document " << i << ":\n" << document.toStdString();
            }
        }
    }
    // The generated fences are mostly code: the comparison is not vacuous.
    EXPECT_GT(withCode, documents.size() / 4);
}
