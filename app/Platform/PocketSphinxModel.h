#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The files of pocketsphinx's US English model, found on this computer at run time.
struct PocketSphinxModel
{
    QString acousticModelDir; // "-hmm"
    QString languageModelFile; // "-lm"
    QString dictionaryFile; // "-dict"

    // A model folder holding "en-us/", "en-us.lm.bin" and "cmudict-en-us.dict"
    // (the layout of Debian's pocketsphinx-en-us); nullopt when something is missing.
    static std::optional<PocketSphinxModel> inFolder(const QString &folder);
    // Why pocketsphinx would refuse these files, or an empty text. pocketsphinx
    // ends the whole process on a malformed model, so the files' signatures are
    // checked before it is handed them.
    QString damage() const;
    // The first complete model among searchFolders().
    static std::optional<PocketSphinxModel> locate();
    // Next to the installed program first, then the system's data folders.
    static QStringList searchFolders();
};
