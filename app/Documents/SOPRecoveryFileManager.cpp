#include "Documents/SOPRecoveryFileManager.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

SOPRecoveryFileManager SOPRecoveryFileManager::standard()
{
    SOPRecoveryFileManager manager;
    manager.fileExists = [](const QString &path) {
        // A dangling link still occupies the name.
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    manager.createFolder = [](const QString &path) { RecordFile::makeFolder(path); };
    manager.removeItem = [](const QString &path) {
        QFile file(path);
        if (!file.remove())
            throw FileError(path, file.errorString());
    };
    return manager;
}
