#include "Skills/CommentLanguages.h"
#include "Skills/CommentLineDetector.h"
#include "Skills/MarkdownFencedBlocks.h"
#include "Skills/PlainFencedBlocks.h"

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

// Documents whose fences stand at the start of their lines, after every kind
// of block that may come just before one, with bodies that hold lines
// close to a closing fence, and blocks a line-by-line reading must leave to
// the parser (HTML, quotes, lists, indented fences, escapes and entities).
QStringList columnZeroDocuments()
{
    const QStringList before { "", "Para text", "- item", "1. item", "> quote", "# Heading", "Title\n---",
        "| a | b |\n| - | - |", "| a |\n| - |\n| c |", "a\n:-", "    indented code", "***",
        "[x]: /url 'title", "- [ ] task", "> - quoted item", "<div>", "<!-- note", "  <script>", "x <b>y</b>",
        "Use ```inline``` here", "Use `code` here", "term ~~~ term", "  ```py", "> ```js", "- ~~~python",
        "\t```python", "\xEF\xBB\xBF```py" };
    const QStringList openers { "```", "````", "~~~", "~~~~", "`````" };
    const QStringList infos { "python", "Python", "PY", "py", "javascript", "JavaScript", "js", "node", "mjs",
        "cjs", "python3", "py title=\"x\"", "js {.x}", "{.python}", "python,x", " python", "\tjs",
        "python`x", "py&#116;hon", "py\\thon", "", "sh", "python ~~~", "py\fx" };
    const QStringList bodies { "# a", "// b", "x = 1  # c", "", "  ```", "   ```", "    ```", "\t```",
        "```py", "~~~", "``", "````", "```  ", "``` x", " ~~~~", "> ```", "- ```", "<div>", "    # indented",
        "```\t", "`````", "~~~~~ ", "   ~~~", "\f```" };
    const QStringList closers { "```", "````", "~~~", "~~~~", "`````", " ```", "   ````", "    ```", "\t```",
        "```  ", "``` x", "``", "" };
    const QStringList lineEnds { "\n", "\r\n", "\n", "\r" };
    QStringList documents;
    int n = 0;
    for (const QString &first : before) {
        for (const QString &opener : openers) {
            for (int k = 0; k < 6; ++k, ++n) {
                QStringList lines { first, opener + infos[n % infos.size()] };
                for (int b = 0; b < 2 + n % 3; ++b)
                    lines << bodies[(n * 3 + b) % bodies.size()];
                const QString closer = closers[n % closers.size()];
                if (!closer.isEmpty())
                    lines << closer;
                lines << "after" << "~~~js" << "// tail";
                if (n % 5 == 0)
                    lines << "~~~";
                QString document = lines.join(QLatin1Char('\n')).replace(QLatin1Char('\n'), lineEnds[n % lineEnds.size()]);
                if (n % 7 == 0)
                    document += lineEnds[n % lineEnds.size()];
                documents << document;
            }
        }
    }
    return documents;
}

// One fence per document, of a modelled language or not, in every container
// and indentation, with either marker and any spelling of its info string.
QStringList singleFenceDocuments()
{
    const QStringList containers { "", "> ", "- ", "1. ", "> - ", "   ", "    ", "\t", "  - ", "> > " };
    const QStringList openers { "```", "~~~", "````", "~~~~~" };
    const QStringList infos { "python", "Python", "PYTHON3", "python3.11", "py", "Py title=x", "javascript",
        "JavaScript", "JS", "js {.x}", "node", "Node", "mjs", "cjs", "{.python}", "python,x", "sh", "bash", "ts",
        "jsx", "pyth", "pythonic", "nodejs", "text", "", "py&#116;hon", "p\\y", " python", "\tjs", "console",
        "js`x", "python ~~~" };
    QStringList documents;
    int n = 0;
    for (const QString &container : containers) {
        for (const QString &opener : openers) {
            for (const QString &info : infos) {
                const QString lead = n % 3 == 0 ? QStringLiteral("Text\n") : QString();
                documents << lead + container + opener + info + "\n" + container + "# a\n" + container + opener.left(3) + "\n";
                ++n;
            }
        }
    }
    return documents;
}

QString shown(const std::vector<MarkdownFencedBlock> &blocks)
{
    QStringList out;
    for (const MarkdownFencedBlock &block : blocks) {
        out << QString::number(block.firstLine) + " " + QString::fromUtf8(block.language) + ":";
        for (const QByteArray &line : block.lines)
            out << "  |" + QString::fromUtf8(line);
    }
    return out.join(QLatin1Char('\n'));
}

bool modelledInfo(QByteArrayView word)
{
    return CommentLanguages::ofFenceInfo(word) != CommentLanguage::none;
}

std::vector<MarkdownFencedBlock> modelledOnly(std::vector<MarkdownFencedBlock> blocks)
{
    std::erase_if(blocks, [](const MarkdownFencedBlock &block) { return !modelledInfo(block.language); });
    return blocks;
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

// Read line by line, a document gives cmark-gfm's blocks exactly, or is left
// to cmark-gfm; and the scanner's reading is the same either way.
TEST(PlainFencedBlocks, ReadsWhatCmarkGfmReadsOrLeavesTheDocumentToIt)
{
    const QStringList documents
        = columnZeroDocuments() + singleFenceDocuments() + generatedDocuments() + repositoryDocuments();
    int answered = 0;
    for (const QString &document : documents) {
        const QByteArray text = document.toUtf8();
        const std::vector<MarkdownFencedBlock> parsed = MarkdownFencedBlocks::readByParser(text);
        const auto plain = PlainFencedBlocks::read(text);
        if (plain) {
            ++answered;
            EXPECT_EQ(shown(*plain).toStdString(), shown(parsed).toStdString()) << text.toStdString();
            const auto filtered = PlainFencedBlocks::read(text, modelledInfo);
            ASSERT_TRUE(filtered.has_value());
            EXPECT_EQ(shown(*filtered).toStdString(), shown(modelledOnly(parsed)).toStdString());
        }
        EXPECT_EQ(shown(MarkdownFencedBlocks::read(text, modelledInfo)).toStdString(),
            shown(modelledOnly(parsed)).toStdString())
            << text.toStdString();
    }
    // Most of the column-zero documents are read without the parser.
    EXPECT_GT(answered, columnZeroDocuments().size() / 2);
}

// What a line-by-line reading cannot vouch for goes to the parser; a plain
// document does not.
TEST(PlainFencedBlocks, LeavesOnlyWhatItCannotVouchFor)
{
    const struct
    {
        const char *document;
        bool plain;
    } cases[] = {
        { "# Skill\n\nText\n```python\n# a\n```\n", true },
        { "---\nname: x\n---\n~~~js\n// a\n~~~\n| a |\n", true },
        { "Para\n```py\n# a\n   ```\n", true },
        { "- item\n```py\n# a\n```\n", true },
        { "> quote\n```py\n# a\n```\n", true },
        { "| a |\n| - |\n```py\n# a\n```\n", true },
        { "```py\n<div>\n  ```js\n```\n", true },
        { "```py\n# never closed\n", true },
        { "  ```py\n# a\n```\n", false },
        { "> ```py\n# a\n```\n", false },
        { "- ```py\n  # a\n  ```\n", false },
        { "    ```py\n# a\n", false },
        { "<div>\n```py\n# a\n```\n", false },
        { "<!--\n\n```py\n# a\n```\n-->\n", false },
        { "```py&#116;hon\n# a\n```\n", false },
        { "```p\\y\n# a\n```\n", false },
        { "```py`\n# a\n```\n", false },
        { "Use ```x``` here\n```py\n# a\n```\n", false },
        { "\xEF\xBB\xBF```py\n# a\n```\n", false },
    };
    for (const auto &c : cases) {
        const QByteArray text(c.document);
        const auto plain = PlainFencedBlocks::read(text);
        EXPECT_EQ(plain.has_value(), c.plain) << c.document;
        if (plain) {
            EXPECT_EQ(shown(*plain).toStdString(), shown(MarkdownFencedBlocks::readByParser(text)).toStdString())
                << c.document;
        }
    }
    const QByteArray withZero("```py\n# a\0\n```\n", 14);
    EXPECT_FALSE(PlainFencedBlocks::read(withZero).has_value());
    // cmark-gfm keeps a fence's length at 255 and reads bytes that are not
    // UTF-8 as U+FFFD: such documents go to it, whichever way they are read.
    const std::pair<QByteArray, bool> limits[] = {
        { QByteArray(255, '`') + "py\n# a\n" + QByteArray(255, '`') + "\n", true },
        { QByteArray(256, '~') + "py\n" + QByteArray(255, '~') + "\n# a\n", false },
        { QByteArray(300, '`') + "js\r\n" + QByteArray(255, '`') + "\r\n// a\r\n", false },
        { "```python \xFF\n# a\n```\n", false },
        { "```js\n// caf\xE9\r\n```\n", false },
    };
    for (const auto &[text, plainly] : limits) {
        const auto plain = PlainFencedBlocks::read(text);
        EXPECT_EQ(plain.has_value(), plainly) << text.toStdString();
        if (plain) {
            EXPECT_EQ(shown(*plain).toStdString(), shown(MarkdownFencedBlocks::readByParser(text)).toStdString());
        }
    }
}

// A document the scanner skips as holding no Python or JavaScript fence has
// none that cmark-gfm reads: in a quote, a list item, indented, either
// marker, any spelling of the names, with attributes after them.
TEST(PlainFencedBlocks, DocumentsSkippedForNoReadFenceHaveNoneByCmarkGfm)
{
    const QStringList documents = singleFenceDocuments() + columnZeroDocuments() + generatedDocuments();
    int skipped = 0;
    for (const QString &document : documents) {
        const QByteArray text = document.toUtf8();
        if (CommentLanguages::mayHoldReadFence(text))
            continue;
        ++skipped;
        EXPECT_EQ(shown(modelledOnly(MarkdownFencedBlocks::readByParser(text))).toStdString(), "")
            << text.toStdString();
    }
    EXPECT_GT(skipped, singleFenceDocuments().size() / 3);
}
