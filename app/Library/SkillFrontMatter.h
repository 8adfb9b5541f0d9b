#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The YAML front matter at the top of a SKILL.md: a first line "---", a YAML
// mapping, and a line "---" that closes it. Agent tools read it as YAML, so
// Tandrel does too; a block that is not valid YAML is still read leniently by
// the line rule, and says why it is not YAML.
struct SkillFrontMatter
{
    enum class Form {
        // The text does not start with "---".
        absent,
        // A closed block holding a YAML mapping (or nothing).
        yaml,
        // A block that is not valid YAML, not a mapping, repeats a key or is not closed.
        notYaml,
    };

    Form form = Form::absent;
    // For notYaml: "The front matter is not valid YAML (...)." with the reason.
    QString problem;
    // For yaml: the top-level keys whose values are scalars, in file order,
    // with each value as YAML defines it (quotes, folding and escapes resolved).
    QList<std::pair<QString, QString>> scalars;
    // For notYaml: the text the line rule reads.
    QString text;

    // The value of a top-level key. For yaml the scalar as read (may be
    // empty); for notYaml the line rule: the first non-empty "key:" value
    // among the first 40 non-empty lines, trimmed and otherwise as written;
    // none when absent.
    std::optional<QString> value(const QString &key) const;

    static SkillFrontMatter read(const QString &text);

    // How much of the text's start the front matter takes as read() finds it,
    // its closing line included: 0 when the text does not start with "---";
    // -1 when it does but read() finds no closed block (the first line is not
    // a delimiter, or no line closes it), so that nothing can go after it
    // without landing among the lines the lenient rule reads.
    static qsizetype extent(const QString &text);

    // A front matter block ("---", the mapping, "---", each line ending in
    // "\n") holding the pairs in order as strings, quoted wherever YAML would
    // otherwise read them as something else.
    static QString compose(const QList<std::pair<QString, QString>> &pairs);
};
