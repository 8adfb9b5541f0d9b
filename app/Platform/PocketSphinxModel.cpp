#include "Platform/PocketSphinxModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

std::optional<PocketSphinxModel> PocketSphinxModel::inFolder(const QString &folder)
{
    const QDir dir(folder);
    PocketSphinxModel model { dir.filePath(QStringLiteral("en-us")), dir.filePath(QStringLiteral("en-us.lm.bin")),
                              dir.filePath(QStringLiteral("cmudict-en-us.dict")) };
    if (!QFileInfo::exists(model.acousticModelDir + QStringLiteral("/mdef"))
        || !QFileInfo(model.languageModelFile).isFile() || !QFileInfo(model.dictionaryFile).isFile())
        return std::nullopt;
    return model;
}

std::optional<PocketSphinxModel> PocketSphinxModel::locate()
{
    for (const QString &folder : searchFolders()) {
        if (auto model = inFolder(folder))
            return model;
    }
    return std::nullopt;
}

QStringList PocketSphinxModel::searchFolders()
{
    const QString suffix = QStringLiteral("/pocketsphinx/model/en-us");
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../share") + suffix;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + suffix;
    for (const QString &fallback : { QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share") }) {
        if (!folders.contains(fallback + suffix))
            folders << fallback + suffix;
    }
    return folders;
}
