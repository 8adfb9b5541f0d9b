#include "Library/SkillFrontMatter.h"

#include "Core/Utf8Text.h"

#include <QSet>

#include <algorithm>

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
    frontMatter.problem
        = QStringLiteral("The front matter is not valid YAML (") + reason + QStringLiteral(").");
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
    static const QSet<QString> words { "y", "n", "yes", "no", "true", "false", "on", "off", "null", "~", "<<",
        "=" };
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

// Characters a YAML reader refuses raw (outside the printable set), reads as a
// line break (NEL, LS, PS), or that yaml-cpp's emitter silently turns into
// U+FFFD (the Unicode noncharacters): only an escape carries them intact.
bool needsEscape(char32_t c)
{
    if (c == U'\t')
        return false;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0xFEFF)
        return true;
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
        return true;
    return false;
}

bool hasCharacterNeedingEscape(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return needsEscape(c); });
}

QString hexEscape(QLatin1Char kind, uint c, int digits)
{
    return QString(QLatin1Char('\\')) + kind
        + QString::number(c, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// A YAML double-quoted scalar for any text: one line, every character that
// cannot stand raw written as an escape.
QString doubleQuoted(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    static const std::pair<uint, QLatin1StringView> shortEscapes[] { { '"', QLatin1StringView("\\\"") },
        { '\\', QLatin1StringView("\\\\") }, { '\n', QLatin1StringView("\\n") },
        { '\r', QLatin1StringView("\\r") }, { '\t', QLatin1StringView("\\t") } };
    for (const uint c : text.toUcs4()) {
        const auto shortEscape = std::find_if(std::begin(shortEscapes), std::end(shortEscapes),
            [c](const auto &escape) { return escape.first == c; });
        if (shortEscape != std::end(shortEscapes)) {
            quoted += shortEscape->second;
            continue;
        }
        const char32_t character = c;
        if (!needsEscape(character))
            quoted += QString::fromUcs4(&character, 1);
        else if (c <= 0xFF)
            quoted += hexEscape(QLatin1Char('x'), c, 2);
        else if (c <= 0xFFFF)
            quoted += hexEscape(QLatin1Char('u'), c, 4);
        else
            quoted += hexEscape(QLatin1Char('U'), c, 8);
    }
    return quoted + QLatin1Char('"');
}

// yaml-cpp's emitter writes some texts plain that a reader then refuses or
// reads differently (":" alone, a carriage return); only a text it writes
// verbatim and that reads back the same stays plain, the rest is quoted.
QString scalarText(const QString &text)
{
    if (text.isEmpty() || hasCharacterNeedingEscape(text))
        return doubleQuoted(text);
    YAML::Emitter out;
    out << YAML::BeginMap << YAML::Key << "k" << YAML::Value << utf8(text) << YAML::EndMap;
    const QString line = QStringLiteral("k: ") + text;
    const bool plain = out.good() && QString::fromUtf8(out.c_str()) == line
        && SkillFrontMatter::read(QStringLiteral("---\n") + line + QStringLiteral("\n---\n"))
                .value(QStringLiteral("k"))
            == text;
    return plain ? text : doubleQuoted(text);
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

qsizetype SkillFrontMatter::extent(const QString &text)
{
    const qsizetype bom = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    const QStringView view = QStringView(text).mid(bom);
    if (!view.startsWith(QLatin1String("---")))
        return 0;
    qsizetype start = 0;
    if (!isDelimiter(lineAt(view, 0, &start)))
        return -1;
    while (start <= view.size()) {
        qsizetype next = 0;
        if (isDelimiter(lineAt(view, start, &next)))
            return bom + std::min(next, view.size());
        start = next;
    }
    return -1;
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
        const QString key = Utf8Text::decode(entry->first.Scalar());
        // Agent tools refuse a repeated key rather than pick one of its values.
        if (keys.contains(key))
            return notYaml(text, QStringLiteral("the key \"%1\" appears twice").arg(key));
        keys.insert(key);
        if (entry->second.IsScalar())
            frontMatter.scalars.append({ key, Utf8Text::decode(entry->second.Scalar()) });
    }
    return frontMatter;
}

QString SkillFrontMatter::compose(const QList<std::pair<QString, QString>> &pairs)
{
    QString text = QStringLiteral("---\n");
    for (const auto &[key, value] : pairs)
        text += scalarText(key) + QStringLiteral(": ")
            + (readsAsNonString(value) ? doubleQuoted(value) : scalarText(value)) + QLatin1Char('\n');
    return text + QStringLiteral("---\n");
}
