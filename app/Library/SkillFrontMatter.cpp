#include "Library/SkillFrontMatter.h"

#include <QSet>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

namespace {

constexpr qsizetype lineRuleLineLimit = 40;

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QStringView trimHorizontal(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// One line of the text without its "\n" or "\r\n".
QStringView lineAt(QStringView text, qsizetype start, qsizetype *next)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    *next = end + 1;
    QStringView line = text.mid(start, end - start);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

bool isDelimiter(QStringView line)
{
    while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QLatin1Char('\t')))
        line.chop(1);
    return line == QLatin1String("---");
}

SkillFrontMatter notYaml(const QString &text, const QString &reason)
{
    SkillFrontMatter frontMatter;
    frontMatter.form = SkillFrontMatter::Form::notYaml;
    frontMatter.problem = QStringLiteral("The front matter is not valid YAML (") + reason + QStringLiteral(").");
    frontMatter.text = text;
    return frontMatter;
}

QString parserReason(const YAML::Exception &error, int firstLine)
{
    // yaml-cpp names its depth limit "bad file".
    const QString message = dynamic_cast<const YAML::DeepRecursion *>(&error)
        ? QStringLiteral("nested too deeply")
        : QString::fromStdString(error.msg);
    if (error.mark.is_null())
        return message;
    return QStringLiteral("line %1, column %2: %3")
        .arg(error.mark.line + firstLine)
        .arg(error.mark.column + 1)
        .arg(message);
}

// YAML 1.1 readers (PyYAML among them) take these plain words and anything
// that starts like a number or a date as something other than a string.
bool readsAsNonString(const QString &value)
{
    static const QSet<QString> words { "y", "n", "yes", "no", "true", "false", "on", "off", "null", "~",
        "<<", "=" };
    if (value.isEmpty() || words.contains(value.toLower()))
        return true;
    const QChar first = value.front();
    return first.isDigit() || first == QLatin1Char('+') || first == QLatin1Char('-')
        || first == QLatin1Char('.');
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

QString block(const YAML::Emitter &out)
{
    return QStringLiteral("---\n") + QString::fromUtf8(out.c_str()) + QStringLiteral("\n---\n");
}

} // namespace

std::optional<QString> SkillFrontMatter::value(const QString &key) const
{
    if (form == Form::yaml) {
        for (const auto &[name, scalar] : scalars) {
            if (name == key)
                return scalar;
        }
        return std::nullopt;
    }
    if (form == Form::absent)
        return std::nullopt;
    const QString prefix = key + QLatin1Char(':');
    const QStringView view(text);
    qsizetype seen = 0;
    for (qsizetype start = 0; start <= view.size() && seen < lineRuleLineLimit;) {
        qsizetype next = 0;
        const QStringView line = lineAt(view, start, &next);
        start = next;
        if (line.isEmpty())
            continue;
        ++seen;
        const QStringView trimmed = trimHorizontal(line);
        if (!trimmed.startsWith(prefix))
            continue;
        const QStringView rest = trimHorizontal(trimmed.mid(prefix.size()));
        if (!rest.isEmpty())
            return rest.toString();
    }
    return std::nullopt;
}

SkillFrontMatter SkillFrontMatter::read(const QString &text)
{
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.mid(1);
    if (!view.startsWith(QLatin1String("---")))
        return {};

    qsizetype start = 0;
    if (!isDelimiter(lineAt(view, 0, &start)))
        return notYaml(text, QStringLiteral("the first line is not \"---\""));
    const qsizetype blockStart = std::min(start, view.size());
    qsizetype blockEnd = -1;
    while (start <= view.size()) {
        qsizetype next = 0;
        const QStringView line = lineAt(view, start, &next);
        if (isDelimiter(line)) {
            blockEnd = start;
            break;
        }
        start = next;
    }
    if (blockEnd < 0)
        return notYaml(text, QStringLiteral("no closing \"---\" line"));

    YAML::Node root;
    try {
        root = YAML::Load(utf8(view.mid(blockStart, blockEnd - blockStart).toString()));
    } catch (const YAML::Exception &error) {
        // The block starts on the file's second line.
        return notYaml(text, parserReason(error, 2));
    }

    SkillFrontMatter frontMatter;
    frontMatter.form = Form::yaml;
    if (root.IsNull())
        return frontMatter;
    if (!root.IsMap())
        return notYaml(text, QStringLiteral("it is not a mapping of keys to values"));
    QSet<QString> keys;
    for (auto entry = root.begin(); entry != root.end(); ++entry) {
        if (!entry->first.IsScalar())
            continue;
        const QString key = QString::fromStdString(entry->first.Scalar());
        // Agent tools refuse a repeated key rather than pick one of its values.
        if (keys.contains(key))
            return notYaml(text, QStringLiteral("the key \"%1\" appears twice").arg(key));
        keys.insert(key);
        if (entry->second.IsScalar())
            frontMatter.scalars.append({ key, QString::fromStdString(entry->second.Scalar()) });
    }
    return frontMatter;
}

// yaml-cpp's emitter writes some values plain that a reader then refuses or
// reads differently (":" alone, a carriage return); those are quoted.
bool SkillFrontMatter::readsBackPlain(const QString &key, const QString &value)
{
    YAML::Emitter out;
    out << YAML::BeginMap << YAML::Key << utf8(key) << YAML::Value << utf8(value) << YAML::EndMap;
    return out.good() && read(block(out)).value(key) == value;
}

QString SkillFrontMatter::compose(const QList<std::pair<QString, QString>> &pairs)
{
    YAML::Emitter out;
    out << YAML::BeginMap;
    for (const auto &[key, value] : pairs) {
        out << YAML::Key << utf8(key) << YAML::Value;
        if (readsAsNonString(value) || !readsBackPlain(key, value))
            out << YAML::DoubleQuoted;
        out << utf8(value);
    }
    out << YAML::EndMap;
    return block(out);
}
