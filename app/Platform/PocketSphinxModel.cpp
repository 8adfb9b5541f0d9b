#include "Platform/PocketSphinxModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

std::optional<PocketSphinxModel> PocketSphinxModel::inFolder(const QString &folder)
{
    const QDir dir(folder);
    PocketSphinxModel model { dir.filePath(QStringLiteral("en-us")),
        dir.filePath(QStringLiteral("en-us.lm.bin")), dir.filePath(QStringLiteral("cmudict-en-us.dict")) };
    if (!QFileInfo::exists(model.acousticModelDir + QStringLiteral("/mdef"))
        || !QFileInfo(model.languageModelFile).isFile() || !QFileInfo(model.dictionaryFile).isFile())
        return std::nullopt;
    return model;
}

namespace {

bool startsWithAny(const QString &path, std::initializer_list<QByteArray> signatures)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    for (const QByteArray &signature : signatures) {
        if (head.startsWith(signature))
            return true;
    }
    return false;
}

} // namespace

QString PocketSphinxModel::damage() const
{
    const QDir acoustic(acousticModelDir);
    if (!startsWithAny(acoustic.filePath(QStringLiteral("mdef")), { "BMDF", "0.3" }))
        return QStringLiteral("%1 is not a model definition").arg(acoustic.filePath(QStringLiteral("mdef")));
    for (const QString &name :
        { QStringLiteral("means"), QStringLiteral("variances"), QStringLiteral("transition_matrices") }) {
        if (!startsWithAny(acoustic.filePath(name), { "s3\n" }))
            return QStringLiteral("%1 is not a model parameter file").arg(acoustic.filePath(name));
    }
    for (const QString &name : { QStringLiteral("feat.params"), QStringLiteral("noisedict") }) {
        if (QFileInfo(acoustic.filePath(name)).size() <= 0)
            return QStringLiteral("%1 is missing or empty").arg(acoustic.filePath(name));
    }
    if (QFileInfo(acoustic.filePath(QStringLiteral("sendump"))).size() <= 0
        && !startsWithAny(acoustic.filePath(QStringLiteral("mixture_weights")), { "s3\n" }))
        return QStringLiteral("%1 holds no mixture weights").arg(acousticModelDir);
    if (!startsWithAny(languageModelFile, { "Trie Language Model", "Darpa Trie LM", "\\data\\" }))
        return QStringLiteral("%1 is not a language model").arg(languageModelFile);
    if (QFileInfo(dictionaryFile).size() <= 0)
        return QStringLiteral("%1 is empty").arg(dictionaryFile);
    return {};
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
