#include "UI/Editors/FeedbackDetailPresenter.h"

#include "UI/Editors/DesktopReveal.h"
#include "UI/Library/NameSheet.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace {

class StandardFeedbackDetailPresenter final : public FeedbackDetailPresenter
{
public:
    std::optional<QString> askName(QWidget *parent, const QString &initial) override
    {
        std::optional<QString> entered;
        NameSheet sheet(
            QStringLiteral("Rename Review Brief"), QStringLiteral("Review Brief name"), initial,
            [&entered](const QString &text) { entered = text; }, parent ? parent->window() : nullptr);
        sheet.setWindowModality(Qt::WindowModal);
        sheet.exec();
        return entered;
    }

    bool confirmDelete(QWidget *parent, const QString &displayName) override
    {
        const QString title = QStringLiteral("Delete ") + displayName + QStringLiteral("?");
        QMessageBox box(
            QMessageBox::Warning, title, title, QMessageBox::NoButton, parent ? parent->window() : nullptr);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QStringLiteral(
            "This removes the Review Brief folder, prompt, video, screenshots, and generated files."));
        QPushButton *remove
            = box.addButton(QStringLiteral("Delete Review Brief"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == remove;
    }

    bool confirmOverwrite(QWidget *parent, const QString &path) override
    {
        const QString title = QStringLiteral("request.md Changed on Disk");
        QMessageBox box(QMessageBox::Warning, title,
            QStringLiteral("request.md was changed on disk after this screen read it."),
            QMessageBox::NoButton, parent ? parent->window() : nullptr);
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QStringLiteral("Another program (such as the AI brief pass) wrote ") + path
            + QStringLiteral(". Replace it with the text on this screen, or cancel to keep both: your edits "
                             "stay here unsaved."));
        QPushButton *replace = box.addButton(QStringLiteral("Replace request.md"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == replace;
    }

    void openFile(const QString &path) override { DesktopReveal::open(path); }
    void revealInFiles(const QString &path) override { DesktopReveal::reveal(path); }
    void openLink(const QUrl &url) override { QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<FeedbackDetailPresenter> FeedbackDetailPresenter::standard()
{
    return std::make_shared<StandardFeedbackDetailPresenter>();
}
