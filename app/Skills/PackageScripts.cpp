#include "Skills/PackageScripts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <algorithm>
#include <cctype>
#include <array>

namespace PackageScripts {

QByteArray lines(QByteArrayView json)
{
    if (!json.contains("\"scripts\""))
        return {};
    const QJsonObject scripts
        = QJsonDocument::fromJson(json.toByteArray()).object().value("scripts").toObject();
    if (scripts.isEmpty())
        return {};
    QList<QByteArray> byLine(json.count('\n') + 1);
    const qsizetype from = json.indexOf("\"scripts\"");
    for (auto script = scripts.constBegin(); script != scripts.constEnd(); ++script) {
        const QByteArray value = script.value().toString().toUtf8().replace('\n', ' ').replace('\r', ' ');
        if (value.isEmpty())
            continue;
        const qsizetype at = json.indexOf("\"" + script.key().toUtf8() + "\"", from);
        const qsizetype line = at < 0 ? 0 : QByteArrayView(json).first(at).count('\n');
        QByteArray &kept = byLine[line];
        kept += kept.isEmpty() ? value : "; " + value;
    }
    return byLine.join('\n');
}

namespace {

int lineOf(QByteArrayView text, qsizetype at)
{
    return at < 0 ? 0 : int(text.first(at).count('\n')) + 1;
}

} // namespace

QList<NamedFile> binFiles(QByteArrayView json)
{
    if (!json.contains("\"bin\""))
        return {};
    const QJsonValue bin = QJsonDocument::fromJson(json.toByteArray()).object().value("bin");
    QList<QByteArray> paths;
    if (bin.isString())
        paths.append(bin.toString().toUtf8());
    const QJsonObject named = bin.toObject();
    for (auto one = named.constBegin(); one != named.constEnd(); ++one)
        paths.append(one.value().toString().toUtf8());
    QList<NamedFile> files;
    const qsizetype from = json.indexOf("\"bin\"");
    for (const QByteArray &path : std::as_const(paths)) {
        if (path.isEmpty())
            continue;
        const qsizetype at = json.indexOf(path, from);
        files.append({ lineOf(json, at < 0 ? from : at), path });
    }
    return files;
}

bool mainOfAnotherLanguage(QByteArrayView json)
{
    if (!json.contains("\"main\"") && !json.contains("\"exports\""))
        return false;
    const QJsonObject package = QJsonDocument::fromJson(json.toByteArray()).object();
    for (const char *key : { "main", "exports" }) {
        const QString file = package.value(QLatin1String(key)).toString();
        if (file.isEmpty())
            continue;
        const QString name = file.sliced(file.lastIndexOf(QLatin1Char('/')) + 1).toLower();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // No suffix: node tries name.js, name.json, name.node, name/index.js.
        if (dot <= 0)
            continue;
        static const std::array javascript { "js", "mjs", "cjs", "json", "node", "ts", "mts", "cts" };
        const QString suffix = name.sliced(dot + 1);
        if (std::none_of(javascript.begin(), javascript.end(),
                [&](const char *one) { return suffix == QLatin1String(one); }))
            return true;
    }
    return false;
}

int lineNamingAProgram(QByteArrayView settings)
{
    // Keys as npm writes them (node-options) and as yarn's YAML does (nodeOptions).
    static const std::array keys { "node-options", "nodeoptions", "script-shell", "shell", "onload-script",
        "init-module", "git", "editor", "browser", "viewer", "yarnpath", "yarn-path", "plugins",
        "node_options", "script_shell" };
    int number = 0;
    for (const QByteArray &raw : settings.toByteArray().split('\n')) {
        ++number;
        QByteArray line = raw.trimmed().toLower();
        const qsizetype equals = line.indexOf('=');
        const qsizetype colon = line.indexOf(':');
        qsizetype end = equals < 0 ? colon : (colon < 0 ? equals : std::min(equals, colon));
        if (line.startsWith('#') || line.startsWith(';') || end <= 0)
            continue;
        QByteArray key = line.first(end).trimmed();
        if (key.startsWith('"') && key.endsWith('"') && key.size() > 1)
            key = key.sliced(1, key.size() - 2);
        // A scoped key (@scope:registry) or a registry's own (//host/:_authToken) names no program.
        if (std::any_of(keys.begin(), keys.end(), [&](const char *one) { return key == one; }))
            return number;
    }
    return 0;
}

// A git alias's value that names one of git's own commands by a plain word,
// with options that set no setting and point nowhere else.
static bool isPlainGitAlias(QByteArrayView value)
{
    if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
        value = value.sliced(1, value.size() - 2).trimmed();
    if (value.isEmpty() || !std::isalpha(static_cast<unsigned char>(value[0])))
        return false;
    qsizetype at = 0;
    while (at < value.size() && value[at] != ' ' && value[at] != '\t') {
        const char c = value[at++];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    }
    for (const QByteArray &word : value.toByteArray().split(' ')) {
        if (word == "-c" || word.startsWith("-c") || word.startsWith("--config") || word.startsWith("--exec")
            || word == "-C" || word.startsWith("--git-dir") || word.startsWith("--work-tree")
            || word.startsWith("--ext") || word.startsWith("--textconv") || word.startsWith("--upload-pack")
            || word.startsWith("--receive-pack") || word.startsWith("--exec-path") || word.contains('!')
            || word.contains('$') || word.contains('`') || word.contains(';') || word.contains('|')
            || word.contains('&'))
            return false;
    }
    return true;
}

int gitLineNamingAProgram(QByteArrayView settings)
{
    static const std::array endings { "pager", "editor", "sshcommand", "fsmonitor", "hookspath", "askpass",
        "gitproxy", "textconv", "command", "program", "helper", "driver", "clean", "smudge", "process", "cmd",
        "external", "packobjectshook", "uploadpack", "receivepack", "path" };
    QByteArray section;
    int number = 0;
    for (const QByteArray &raw : settings.toByteArray().split('\n')) {
        ++number;
        const QByteArray line = raw.trimmed().toLower();
        if (line.startsWith('[')) {
            section = line.mid(1, line.indexOf(']') - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('#') || line.startsWith(';') || equals <= 0)
            continue;
        const QByteArray key = line.first(equals).trimmed();
        // An alias that is git's own command under another name (st =
        // status) runs no program; a shell alias (!…) or one that gives git
        // settings or another folder first (-c, --config-env, -C) may.
        if (section == "alias" && isPlainGitAlias(line.sliced(equals + 1).trimmed()))
            continue;
        if (section.startsWith("alias") || section.startsWith("include") || section.startsWith("filter")
            || std::any_of(
                endings.begin(), endings.end(), [&](const char *one) { return key.endsWith(one); }))
            return number;
    }
    return 0;
}

QStringView withoutTemplateSuffix(QStringView name)
{
    for (const char *suffix : { ".example", ".sample", ".template", ".dist", ".default", ".tmpl", ".in" }) {
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive) && name.size() > qsizetype(qstrlen(suffix)))
            return name.chopped(qstrlen(suffix));
    }
    return name;
}

bool isGitSettingsFileName(QStringView path)
{
    const QString lower = withoutTemplateSuffix(path).toString().toLower();
    return lower == u".gitconfig" || lower.endsWith(u"/.gitconfig") || lower.endsWith(u"git/config")
        || lower == u"gitconfig" || lower.endsWith(u"/gitconfig") || lower.endsWith(u".gitconfig");
}

bool isSettingsFileName(QStringView name)
{
    name = withoutTemplateSuffix(name);
    return name.compare(u".npmrc", Qt::CaseInsensitive) == 0
        || name.compare(u"npmrc", Qt::CaseInsensitive) == 0
        || name.compare(u".yarnrc", Qt::CaseInsensitive) == 0
        || name.compare(u".yarnrc.yml", Qt::CaseInsensitive) == 0;
}

} // namespace PackageScripts
