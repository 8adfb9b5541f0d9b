#include "Platform/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

namespace {

// Exec's first word, without quotes or a path: `env FOO=1 /opt/x/bin/code %F` gives "code".
std::optional<QString> programOf(const QString &exec)
{
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString word : words) {
        word.remove(QLatin1Char('"'));
        if (word == QLatin1String("env") || word.contains(QLatin1Char('=')))
            continue;
        const QString base = QFileInfo(word).fileName();
        return base.isEmpty() ? std::nullopt : std::optional<QString>(base);
    }
    return std::nullopt;
}

} // namespace

std::optional<DesktopEntry> DesktopEntryIndex::parse(
    const QString &id, const QByteArray &contents, const QString &localeName)
{
    DesktopEntry entry;
    entry.id = id;
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    const QString fullKey = QStringLiteral("Name[%1]").arg(localeName);
    const QString languageKey = QStringLiteral("Name[%1]").arg(language);
    std::optional<QString> plainName, fullName, languageName;
    bool inMainGroup = false;
    bool hidden = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            plainName = value;
        else if (key == fullKey)
            fullName = value;
        else if (key == languageKey)
            languageName = value;
        else if (key == QLatin1String("StartupWMClass") && !value.isEmpty())
            entry.startupWmClass = value;
        else if (key == QLatin1String("Exec"))
            entry.executable = programOf(value);
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            hidden = true;
    }
    if (hidden)
        return std::nullopt;
    entry.name = fullName ? fullName : languageName ? languageName : plainName;
    return entry;
}

DesktopEntryIndex DesktopEntryIndex::scan(const QStringList &folders)
{
    const QStringList searched = folders.isEmpty()
        ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
        : folders;
    const QString localeName = QLocale::system().name();
    DesktopEntryIndex index;
    QSet<QString> seen;
    for (const QString &folder : searched) {
        const QDir dir(folder);
        const QStringList files
            = dir.entryList({ QStringLiteral("*.desktop") }, QDir::Files | QDir::Readable);
        for (const QString &file : files) {
            const QString id = file.chopped(int(qstrlen(".desktop")));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            QFile handle(dir.filePath(file));
            // Desktop files are small; anything large is not one.
            if (handle.size() > 256 * 1024 || !handle.open(QIODevice::ReadOnly))
                continue;
            if (auto entry = parse(id, handle.readAll(), localeName))
                index.m_entries.append(*entry);
        }
    }
    return index;
}

std::optional<DesktopEntry> DesktopEntryIndex::match(const std::optional<QString> &wmClassInstance,
    const std::optional<QString> &wmClassName, const std::optional<QString> &executable) const
{
    const auto find = [this](auto &&predicate) -> std::optional<DesktopEntry> {
        for (const auto &entry : m_entries) {
            if (predicate(entry))
                return entry;
        }
        return std::nullopt;
    };
    for (const auto *wmValue : { &wmClassName, &wmClassInstance }) {
        if (!*wmValue || (*wmValue)->isEmpty())
            continue;
        const QString value = **wmValue;
        if (auto e = find([&](const DesktopEntry &d) { return d.startupWmClass == value; }))
            return e;
    }
    for (const auto sensitivity : { Qt::CaseSensitive, Qt::CaseInsensitive }) {
        for (const auto *wmValue : { &wmClassInstance, &wmClassName }) {
            if (!*wmValue || (*wmValue)->isEmpty())
                continue;
            const QString value = **wmValue;
            if (auto e = find([&](const DesktopEntry &d) { return d.id.compare(value, sensitivity) == 0; }))
                return e;
            // Reverse-DNS ids end in the application's name ("org.gnome.gedit" for "gedit").
            if (auto e = find([&](const DesktopEntry &d) {
                    return d.id.endsWith(QLatin1Char('.') + value, sensitivity);
                }))
                return e;
        }
    }
    if (executable && !executable->isEmpty()) {
        const QString program = *executable;
        if (auto e = find([&](const DesktopEntry &d) { return d.executable == program; }))
            return e;
    }
    return std::nullopt;
}
