#include "UI/Storage/FileDialogFolderChooser.h"

#include "UI/Access/ModalOnTop.h"
#include "UI/Input/ReadingOrder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

std::optional<QString> FileDialogFolderChooser::chooseFolder(const FolderRequest &request)
{
    // Over the window the user works in (the settings window, say), else the main window.
    // A confirmation that asked for the chooser may still count as active while
    // it closes: the window under it is where the person works.
    // While a question's answer opens the chooser no window is active yet:
    // the keys are on their way back to the settings window, not the main one.
    QWidget *window = ModalOnTop::windowInUse();
    if (!window)
        window = m_window.data();
    QDialog dialog(window);
    dialog.setWindowTitle(request.title);
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    ReadingOrder::keepOwnOrder(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(request.message, &dialog);
    message->setWordWrap(true);
    layout->addWidget(message);

    auto *files = new QFileDialog(&dialog);
    files->setWindowFlags(Qt::Widget);
    files->setOption(QFileDialog::DontUseNativeDialog);
    files->setOption(QFileDialog::ShowDirsOnly);
    files->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    files->setFileMode(QFileDialog::Directory);
    // Folders by name alone: the detail view's Size column is an empty cell
    // for every folder, which a screen reader meets as a cell with no name.
    files->setViewMode(QFileDialog::List);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.prompt.isEmpty())
        files->setLabelText(QFileDialog::Accept, request.prompt);
    files->setDirectory(request.initialFolder && QDir(*request.initialFolder).exists()
            ? *request.initialFolder
            : QDir::homePath());
    layout->addWidget(files, 1);
    QObject::connect(files, &QFileDialog::accepted, &dialog, &QDialog::accept);
    QObject::connect(files, &QFileDialog::rejected, &dialog, &QDialog::reject);
    dialog.resize(720, 480);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = files->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
