#pragma once

#include <QString>

#include <functional>

// The file-system operations the recovery store and the library model use
// on recovery files; replaceable so tests can make a removal fail.
struct SOPRecoveryFileManager
{
    std::function<bool(const QString &path)> fileExists;
    // Creates the folder and its parents; an existing folder is fine. Raises FileError.
    std::function<void(const QString &path)> createFolder;
    // Removes one file. Raises FileError.
    std::function<void(const QString &path)> removeItem;

    static SOPRecoveryFileManager standard();
};
