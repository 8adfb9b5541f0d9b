#include "Library/SkillFrontMatter.h"
#include "Library/SkillStore.h"
#include "Support/ProcessEnd.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using Form = SkillFrontMatter::Form;

const char *formName(Form form)
{
    switch (form) {
    case Form::absent:
        return "absent";
    case Form::yaml:
        return "yaml";
    case Form::notYaml:
        return "notYaml";
    }
    return "?";
}

} // namespace

TEST(SkillFrontMatter, ReadsValuesAsYamlDefinesThem)
{
    const struct
    {
        const char *label;
        const char *text;
        const char *key;
        std::optional<QString> value;
        Form form;
    } cases[] = {
        { "plain", "---\nname: pdf-tools\ndescription: Fills PDF forms.\n---\nBody\n", "name", "pdf-tools",
            Form::yaml },
        { "plain description", "---\nname: pdf-tools\ndescription: Fills PDF forms.\n---\n", "description",
            "Fills PDF forms.", Form::yaml },
        { "double-quoted", "---\nname: \"pdf-tools\"\n---\n", "name", "pdf-tools", Form::yaml },
        { "double-quoted escapes", "---\ndescription: \"Tab\\there, \\\"quoted\\\" \\u00e9\"\n---\n",
            "description", QString::fromUtf8("Tab\there, \"quoted\" \u00e9"), Form::yaml },
        { "single-quoted", "---\nname: 'it''s mine'\n---\n", "name", "it's mine", Form::yaml },
        { "folded", "---\ndescription: >\n  Fills PDF\n  forms.\n\n  Then mails them.\nname: x\n---\n",
            "description", "Fills PDF forms.\nThen mails them.\n", Form::yaml },
        { "folded, stripped", "---\ndescription: >-\n  Fills PDF\n  forms.\n---\n", "description",
            "Fills PDF forms.", Form::yaml },
        { "literal", "---\ndescription: |\n  one\n    two\n  ---\n---\n", "description", "one\n  two\n---\n",
            Form::yaml },
        { "plain over two lines", "---\ndescription: first\n  second\n---\n", "description", "first second",
            Form::yaml },
        { "quoted \": \"", "---\nname: \"Deploy: prod\"\n---\n", "name", "Deploy: prod", Form::yaml },
        { "comment after value", "---\nname: x # the slug\n---\n", "name", "x", Form::yaml },
        { "number stays text", "---\nname: 0123\n---\n", "name", "0123", Form::yaml },
        { "CR LF", "---\r\nname: crlf\r\ndescription: >\r\n  a\r\n  b\r\n---\r\nBody\r\n", "description",
            "a b\n", Form::yaml },
        { "CR LF name", "---\r\nname: crlf\r\n---\r\n", "name", "crlf", Form::yaml },
        { "byte order mark", "\xEF\xBB\xBF---\nname: bom\n---\n", "name", "bom", Form::yaml },
        { "empty value is null", "---\nname:\ndescription: d\n---\n", "name", std::nullopt, Form::yaml },
        { "empty quoted value", "---\nname: \"\"\n---\n", "name", "", Form::yaml },
        { "key is case-sensitive", "---\nName: x\n---\n", "name", std::nullopt, Form::yaml },
        { "nested key is not top-level", "---\nmetadata:\n  name: inner\n---\n", "name", std::nullopt,
            Form::yaml },
        { "list value is no text", "---\nname: [a, b]\n---\n", "name", std::nullopt, Form::yaml },
        { "body is not front matter", "---\ntitle: A\n---\nname: B\n", "name", std::nullopt, Form::yaml },
        { "empty block", "---\n---\n# Title\n", "name", std::nullopt, Form::yaml },
        // Not YAML: the lines as written.
        { "unquoted \": \"", "---\nname: Deploy: prod\n---\n", "name", "Deploy: prod", Form::notYaml },
        { "unclosed flow", "---\nname: [pdf\n---\n", "name", "[pdf", Form::notYaml },
        { "repeated key", "---\nname: one\nname: two\n---\n", "name", "one", Form::notYaml },
        { "not a mapping", "---\n- name: x\n---\n", "name", std::nullopt, Form::notYaml },
        { "not closed", "---\nname: open\n", "name", "open", Form::notYaml },
        { "not closed, CR LF", "---\r\nname: open\r\n", "name", "open", Form::notYaml },
        { "first line is more", "----\nname: dashes\n---\n", "name", "dashes", Form::notYaml },
        // No front matter at all.
        { "no opening line", "name: x\n", "name", std::nullopt, Form::absent },
        { "blank line first", "\n---\nname: x\n---\n", "name", std::nullopt, Form::absent },
        { "empty text", "", "name", std::nullopt, Form::absent },
    };
    for (const auto &c : cases) {
        const SkillFrontMatter frontMatter = SkillFrontMatter::read(QString::fromUtf8(c.text));
        EXPECT_EQ(formName(frontMatter.form), std::string(formName(c.form))) << c.label;
        EXPECT_EQ(frontMatter.value(c.key), c.value) << c.label;
        EXPECT_EQ(frontMatter.problem.isEmpty(), c.form != Form::notYaml) << c.label;
        if (c.form == Form::notYaml) {
            EXPECT_TRUE(frontMatter.problem.startsWith("The front matter is not valid YAML (")) << c.label;
        }
    }
}

TEST(SkillFrontMatter, ProblemsSayWhereAndWhy)
{
    EXPECT_EQ(SkillFrontMatter::read("---\ndescription: ok\nname: Deploy: prod\n---\n").problem,
        "The front matter is not valid YAML (line 3, column 13: illegal map value).");
    EXPECT_EQ(SkillFrontMatter::read("---\nname: a\nname: b\n---\n").problem,
        "The front matter is not valid YAML (the key \"name\" appears twice).");
    EXPECT_EQ(SkillFrontMatter::read("---\nname: a\n").problem,
        "The front matter is not valid YAML (no closing \"---\" line).");
    // yaml-cpp stops deep nesting with an error of its own, never a crash.
    const SkillFrontMatter deep = SkillFrontMatter::read("---\nname: " + QString(20000, '[') + "\n---\n");
    EXPECT_EQ(deep.form, Form::notYaml);
    EXPECT_TRUE(deep.problem.contains("nested too deeply")) << deep.problem.toStdString();
}

TEST(SkillFrontMatter, TheVaultTrimsValuesAndSkipsEmptyOnes)
{
    EXPECT_EQ(SkillStore::frontmatterValue("name", "---\nname: \"  padded  \"\n---\n"), "padded");
    EXPECT_EQ(
        SkillStore::frontmatterValue("description", "---\ndescription: |\n  one\n  two\n---\n"), "one\ntwo");
    EXPECT_EQ(SkillStore::frontmatterValue("name", "---\nname: \"\"\n---\n"), std::nullopt);
    EXPECT_EQ(SkillStore::frontmatterValue("name", "---\nname:\nname: late\n"), "late");
}

// Values that need quoting in YAML, or that YAML 1.1 readers would take for
// booleans, numbers, dates or nothing, come back as the same text.
TEST(SkillFrontMatter, ComposedValuesReadBackUnchanged)
{
    const QStringList values { "untitled-skill", "Describe what this skill does in one line.", "Deploy: prod",
        "true", "Yes", "off", "null", "~", "", "123", "0x1F", "1.5", ".inf", "2024-01-01", "-dash", "+plus",
        " padded ", "a\nb", "trailing\n", "#hash", "a # b", "'single", "\"double", "[x]", "{x}", "@at",
        "`tick", "%pct", "*star", "&amp", "!bang", "|pipe", ">gt", "?q", "<<", "=", "tab\there",
        QString::fromUtf8("caf\u00e9 \u65e5\u672c"), "back\\slash", "---", "...", ":", "\r", "a\r", "a:",
        // Characters that cannot stand raw in YAML, or that yaml-cpp's own
        // quoting would turn into U+FFFD, alone and beside a control character.
        QString("x") + QChar(0x18) + "y" + QChar(0xFFFF), QString(QChar(0xFFFE)),
        QString("a") + QChar(0xFFFF), QString::fromUcs4(U"\U0010FFFF \U0001FFFE \uFDD0 \uFEFF"),
        QString::fromUcs4(U"\x7F\x85\u2028\u2029\x01\x1B"), QString::fromUcs4(U"\uFEFFlead"),
        QString::fromUcs4(U"\U0001F600 \\ \" \t") };
    QStringList texts;
    for (const QString &value : values) {
        const QString text
            = SkillFrontMatter::compose({ { "name", "x" }, { "description", value } }) + "\nBody\n";
        const SkillFrontMatter read = SkillFrontMatter::read(text);
        ASSERT_EQ(read.form, Form::yaml) << text.toStdString() << read.problem.toStdString();
        EXPECT_EQ(read.value("description"), value) << text.toStdString();
        EXPECT_EQ(read.value("name"), "x");
        texts << text;
    }
    EXPECT_EQ(SkillFrontMatter::compose({ { "name", "pdf-tools" }, { "description", "Fills forms." } }),
        "---\nname: pdf-tools\ndescription: Fills forms.\n---\n");

    // A YAML 1.1 reader with its own resolver (PyYAML) sees the same strings.
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        FAIL() << "python3 is not installed (scripts/install-deps.sh installs it)";
    QProcess probe;
    // clock: runs a short inline program; its end, under the deadline given, is the state waited for
    probe.start(python, { "-c", "import yaml" });
    if (!tandrel::test::endsWithin(probe, 30000))
        FAIL() << "python3 never answered whether PyYAML is there";
    if (probe.exitCode() != 0)
        FAIL() << "PyYAML is not installed (scripts/install-deps.sh installs python3-yaml)";
    // One reader for every text: each arrives as a JSON string on a line of its own.
    QProcess reader;
    // clock: runs a tool named by the caller; its end is the state waited for
    reader.start(python,
        { "-c",
            "import json, sys, yaml\n"
            "for line in sys.stdin:\n"
            "    text = json.loads(line)\n"
            "    block = text.split('\\n---\\n', 1)[0][4:]\n"
            "    value = yaml.safe_load(block)['description']\n"
            "    print(json.dumps(value if isinstance(value, str) else ['not a string', repr(value)]))\n" });
    for (const QString &text : texts)
        reader.write(
            QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "\n");
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(60000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QList<QByteArray> lines = reader.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QJsonValue read = QJsonDocument::fromJson("[" + lines[i] + "]").array().first();
        EXPECT_EQ(read.toVariant().toString(), values[i])
            << values[i].toStdString() << " read as " << lines[i].toStdString();
        EXPECT_TRUE(read.isString()) << values[i].toStdString() << " read as " << lines[i].toStdString();
    }
}
