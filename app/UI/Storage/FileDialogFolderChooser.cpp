#include "UI/Storage/FileDialogFolderChooser.h"

#include "UI/Input/ReadingOrder.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

void giveKeysBack(QWidget *window)
{
    QPointer<QWidget> back(window);
    auto *retry = new QTimer(window);
    retry->setInterval(100);
    auto tries = std::make_shared<int>(0);
    QObject::connect(retry, &QTimer::timeout, window, [back, retry, tries] {
        QWidget *active = QApplication::activeWindow();
        const bool elsewhere = active && active->isVisible() && active != back;
        if (!back || !back->isVisible() || active == back || elsewhere || QApplication::activeModalWidget()
            || ++*tries > 30) {
            retry->stop();
            retry->deleteLater();
            return;
        }
        back->activateWindow();
    });
    retry->start();
}

} // namespace

std::optional<QString> FileDialogFolderChooser::chooseFolder(const FolderRequest &request)
{
    // Over the window the user works in (the settings window, say), else the main window.
    // A confirmation that asked for the chooser may still count as active while
    // it closes: the window under it is where the person works.
    QWidget *window = QApplication::activeWindow();
    while (window && !window->isVisible() && window->parentWidget())
        window = window->parentWidget()->window();
    if (!window || !window->isVisible())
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
    const int answer = dialog.exec();
    // The window manager need not give the keys back to the window the
    // chooser came from: asked for, whatever the answer, until it is active
    // or another window is.
    if (window)
        giveKeysBack(window);
    if (answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = files->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
