#include "UI/Skills/SkillFileIcons.h"

#include <QStringList>

namespace SkillFileIcons {

namespace {

bool endsWithAny(const QString &name, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings) {
        if (name.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

} // namespace

QString iconForFile(const QString &name)
{
    const QString lowered = name.toLower();
    if (endsWithAny(lowered, { ".md" }))
        return QStringLiteral("doc.text");
    if (endsWithAny(lowered, { ".css", ".html", ".js", ".ts" }))
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (endsWithAny(lowered, { ".png", ".jpg", ".jpeg", ".svg", ".gif" }))
        return QStringLiteral("photo");
    if (endsWithAny(lowered, { ".otf", ".ttf", ".woff", ".woff2" }))
        return QStringLiteral("textformat");
    if (endsWithAny(lowered, { ".json", ".yaml", ".yml" }))
        return QStringLiteral("curlybraces");
    return QStringLiteral("doc");
}

QString treeRowIcon(const SkillFileEntry &entry)
{
    if (entry.isDirectory)
        return entry.containsSkill ? QStringLiteral("folder.badge.gearshape") : QStringLiteral("folder");
    if (entry.containsSkill)
        return QStringLiteral("doc.badge.gearshape");
    return iconForFile(entry.name);
}

QString editorRowIcon(const SkillFileEntry &entry)
{
    if (entry.isDirectory)
        return entry.containsSkill ? QStringLiteral("folder.badge.gearshape") : QStringLiteral("folder.fill");
    if (entry.containsSkill)
        return QStringLiteral("doc.badge.gearshape");
    return iconForFile(entry.name);
}

} // namespace SkillFileIcons
