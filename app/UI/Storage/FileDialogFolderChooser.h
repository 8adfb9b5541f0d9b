#pragma once

#include "Storage/FolderChooser.h"

#include <QPointer>
#include <QWidget>

// The folder panel of the transfers and the offload folder: a non-native
// file dialog (so the explanation can sit above the folder view) in a
// window-modal dialog over the given window.
class FileDialogFolderChooser final : public FolderChooser
{
public:
    explicit FileDialogFolderChooser(QWidget *window = nullptr)
        : m_window(window)
    {
    }
    void setWindow(QWidget *window) { m_window = window; }
    std::optional<QString> chooseFolder(const FolderRequest &request) override;

private:
    QPointer<QWidget> m_window;
};
