#include "UI/Skills/SkillNewPath.h"

#include <QStringList>

namespace SkillNewPath {

QString defaultNewPath(
    const QString &fileName, const QString &selectedRelativePath, const QList<SkillFileEntry> &entries)
{
    if (selectedRelativePath == QLatin1String("SKILL.md"))
        return fileName;
    for (const SkillFileEntry &entry : entries) {
        if (entry.relativePath == selectedRelativePath && entry.isDirectory)
            return selectedRelativePath + QLatin1Char('/') + fileName;
    }
    if (selectedRelativePath.contains(QLatin1Char('/'))) {
        QStringList pieces = selectedRelativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            pieces.removeLast();
        const QString parent = pieces.join(QLatin1Char('/'));
        return parent.isEmpty() ? fileName : parent + QLatin1Char('/') + fileName;
    }
    return fileName;
}

} // namespace SkillNewPath
