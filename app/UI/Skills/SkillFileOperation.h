#pragma once

#include <QString>

// A file operation of the skill editor's path sheet, with the path it starts from.
struct SkillFileOperation
{
    enum class Kind { newFile, newFolder, rename };

    Kind kind = Kind::newFile;
    // The suggested path (new file, new folder) or the entry's path (rename).
    QString path;

    static SkillFileOperation newFile(const QString &defaultPath) { return { Kind::newFile, defaultPath }; }
    static SkillFileOperation newFolder(const QString &defaultPath)
    {
        return { Kind::newFolder, defaultPath };
    }
    static SkillFileOperation rename(const QString &currentPath) { return { Kind::rename, currentPath }; }

    // "newFile:references/notes.md" and the like.
    QString id() const
    {
        switch (kind) {
        case Kind::newFile:
            return QStringLiteral("newFile:") + path;
        case Kind::newFolder:
            return QStringLiteral("newFolder:") + path;
        case Kind::rename:
            return QStringLiteral("rename:") + path;
        }
        return path;
    }
    QString title() const
    {
        return kind == Kind::newFile  ? QStringLiteral("New File")
            : kind == Kind::newFolder ? QStringLiteral("New Folder")
                                      : QStringLiteral("Rename");
    }
    QString fieldLabel() const
    {
        return kind == Kind::newFile  ? QStringLiteral("File path")
            : kind == Kind::newFolder ? QStringLiteral("Folder path")
                                      : QStringLiteral("New path");
    }

    bool operator==(const SkillFileOperation &other) const = default;
};
