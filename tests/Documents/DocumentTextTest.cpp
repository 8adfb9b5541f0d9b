#include "Documents/DocumentText.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

// Text from other programs and pages lands in a document as text: it cannot
// start a block (heading, setext underline, list, quote, fence, indented code,
// table), nor open a link, image, autolink, code span, emphasis or HTML,
// whichever field carries it; a quoted document stays inside its fence.
TEST(DocumentTextTest, InertMarkdownKeepsOutsideTextOnItsLineAndOutOfTheSyntax)
{
    using DocumentText::MarkdownPlace;
    struct Case
    {
        QString text;
        MarkdownPlace place;
        QString expected;
    };
    const QList<Case> cases {
        { "Buy now", MarkdownPlace::prose, "Buy now" },
        { "x\n## Injected heading", MarkdownPlace::prose, "x \\#\\# Injected heading" },
        { "a\r\n- item\r> quote\u2028```\u2029~~~\u0085b\vc\fd", MarkdownPlace::prose,
            "a - item \\> quote \\`\\`\\` \\~\\~\\~ b c d" },
        { "[click](javascript:alert(1))", MarkdownPlace::prose, "\\[click\\]\\(javascript:alert\\(1\\)\\)" },
        { "![x](~/.ssh/id_rsa)", MarkdownPlace::prose, "!\\[x\\]\\(\\~/.ssh/id\\_rsa\\)" },
        { "<img src=x onerror=y> <https://evil.test> <!-- c -->", MarkdownPlace::prose,
            "\\<img src=x onerror=y\\> \\<[https\\://evil.test](https://evil.test)\\> \\<!-- c --\\>" },
        { "`code` and \\[escaped]", MarkdownPlace::prose, "\\`code\\` and \\\\\\[escaped\\]" },
        // Blocks the document would start with the text: blanks that indent it
        // into code, list and underline markers, ordered numbers.
        { " \t  - item\t ", MarkdownPlace::prose, "\\- item" },
        { "+ item", MarkdownPlace::prose, "\\+ item" },
        { "=====", MarkdownPlace::prose, "\\=====" },
        { "-----", MarkdownPlace::prose, "\\-----" },
        { "12. twelve", MarkdownPlace::prose, "12\\. twelve" },
        { "3) three", MarkdownPlace::prose, "3\\) three" },
        { "Save - then 2. next = done", MarkdownPlace::prose, "Save - then 2. next = done" },
        { "#tag | cell | Heading ##", MarkdownPlace::prose, "\\#tag \\| cell \\| Heading \\#\\#" },
        { "*a* _b_ ~c~ **d**", MarkdownPlace::prose, "\\*a\\* \\_b\\_ \\~c\\~ \\*\\*d\\*\\*" },
        // Addresses readers link by themselves (scheme://, www. at a word's
        // start, e-mail) link to themselves, without the punctuation after them.
        { "see https://x.example, www.y.example, (WWW.Z.example) not awww.q", MarkdownPlace::prose,
            "see [https\\://x.example](https://x.example), [www\\.y.example](http://www.y.example), "
            "\\([WWW\\.Z.example](http://WWW.Z.example)\\) not awww.q" },
        { "mailto:a@b.example", MarkdownPlace::prose, "[mailto:a\\@b.example](mailto:a@b.example)" },
        { "x.y+z_-@sub.example @handle, a @b, c@d", MarkdownPlace::prose,
            "[x.y+z\\_-\\@sub.example](mailto:x.y+z_-@sub.example) \\@handle, a \\@b, c\\@d" },
        // The target keeps what the address says: escapes, references and
        // parentheses are escaped in it too; an entity-like end stays out.
        { "https://x.test/a(b|c)\\d&amp;", MarkdownPlace::prose,
            "[https\\://x.test/a\\(b\\|c\\)\\\\d](https://x.test/a\\(b\\|c\\)\\\\d)\\&amp;" },
        { "javascript:alert(1) file:///etc/passwd https:// x", MarkdownPlace::prose,
            "javascript:alert\\(1\\) file\\:///etc/passwd https\\:// x" },
        // References would show as other characters; a lone ampersand is text.
        { "&amp; &#91; AT&T & co", MarkdownPlace::prose, "\\&amp; \\&\\#91; AT\\&T & co" },
        { "main > a[href^=\"/x\"]:nth-child(2)", MarkdownPlace::codeSpan,
            "`main > a[href^=\"/x\"]:nth-child(2)`" },
        { "div\n# Heading", MarkdownPlace::codeSpan, "`div # Heading`" },
        { "a`b](c)", MarkdownPlace::codeSpan, "``a`b](c)``" },
        { "`x` ``y``", MarkdownPlace::codeSpan, "``` `x` ``y`` ```" },
        { "div[data-x=\"``\"]`", MarkdownPlace::codeSpan, "``` div[data-x=\"``\"]` ```" },
        { "", MarkdownPlace::codeSpan, "" },
        { "browser/pins/pin-001.png", MarkdownPlace::linkTarget, "browser/pins/pin-001.png" },
        { "browser/a b)\n## x<y>.png", MarkdownPlace::linkTarget,
            "browser/a%20b%29%0A%23%23%20x%3Cy%3E.png" },
        { "# Draft\n\n- a\n", MarkdownPlace::codeBlock, "```markdown\n# Draft\n\n- a\n```" },
        { "- `x`\n```\nfence\n```\n\n", MarkdownPlace::codeBlock,
            "````markdown\n- `x`\n```\nfence\n```\n````" },
        { "a ````` b", MarkdownPlace::codeBlock, "``````markdown\na ````` b\n``````" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DocumentText::inertMarkdown(c.text, c.place).toStdString(), c.expected.toStdString())
            << c.text.toStdString();
}

// Text a model wrote keeps its emphasis and the code spans it closes, and
// nothing else: no link, image, autolink (but an address to itself), HTML,
// strikethrough, or block from the start of its line.
TEST(DocumentTextTest, KeepingFormattingKeepsEmphasisAndCodeSpansOnly)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const QList<Case> cases {
        { "Rename the button [x](javascript:1) ![y](file:///etc/passwd) <b>b</b> and keep `code` and "
          "*emphasis*",
            "Rename the button \\[x\\]\\(javascript:1\\) !\\[y\\]\\(file\\:///etc/passwd\\) \\<b\\>b\\</b\\> "
            "and keep "
            "`code` and *emphasis*" },
        { "**strong** __strong__ _em_ snake_case \\*as written\\* ~~strike~~ #tag | cell",
            "**strong** __strong__ _em_ snake_case \\*as written\\* \\~\\~strike\\~\\~ \\#tag \\| cell" },
        // Code spans stay whole, addresses in them too; backticks the line
        // does not close are text.
        { "``a`b`` and `<b> https://x.test` then `open", "``a`b`` and `<b> https://x.test` then \\`open" },
        { "```js", "\\`\\`\\`js" },
        { "see https://x.test/a_b and *www.x.test*, _bob@x.test_",
            "see [https\\://x.test/a\\_b](https://x.test/a_b) and *[www\\.x.test](http://www.x.test)*, "
            "_[bob\\@x.test](mailto:bob@x.test)_" },
        // What would start a block where the line starts.
        { "* item", "\\* item" },
        { "***", "\\***" },
        { "_ _ _", "\\_ _ _" },
        { "*emphasis* first", "*emphasis* first" },
        { "- item", "\\- item" },
        { "1. one", "1\\. one" },
        { "> quote", "\\> quote" },
        { "  # heading\nnext", "\\# heading next" },
        { "ends with \\", "ends with \\\\" },
        { "&amp; <!-- c -->", "\\&amp; \\<!-- c --\\>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            DocumentText::inertMarkdownKeepingFormatting(c.text).toStdString(), c.expected.toStdString())
            << c.text.toStdString();
}
