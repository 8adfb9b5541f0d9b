#pragma once

#include <QString>

#include <optional>

// What a transfer asks of the folder panel.
struct FolderRequest
{
    QString title;
    QString message;
    // The confirm button's title.
    QString prompt;
    bool canCreateFolders = true;
    std::optional<QString> initialFolder;
};

// Asks the user for one folder, modally. The UI installs a file dialog;
// tests install a scripted chooser.
class FolderChooser
{
public:
    virtual ~FolderChooser() = default;
    // nullopt when the user cancelled.
    virtual std::optional<QString> chooseFolder(const FolderRequest &request) = 0;
};
