#include "UI/Editors/SOPDetailPresenter.h"

#include "UI/Editors/DesktopReveal.h"
#include "UI/Library/NameSheet.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget *ownerFor(QWidget *parent)
{
    // The screen may already be gone when the pending-save guard asks.
    return parent ? parent->window() : QApplication::activeWindow();
}

class StandardSOPDetailPresenter final : public SOPDetailPresenter
{
public:
    RecoveryChoice recoveryNotice(QWidget *parent, const QString &message, bool offerRestore) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("SOP Recovery Notice"),
            QStringLiteral("SOP Recovery Notice"), QMessageBox::NoButton, ownerFor(parent));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(message);
        QPushButton *restore
            = offerRestore ? box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole) : nullptr;
        QPushButton *discard
            = box.addButton(QStringLiteral("Discard Recovery File"), QMessageBox::DestructiveRole);
        QPushButton *reveal = box.addButton(QStringLiteral("Reveal Recovery File"), QMessageBox::ActionRole);
        QPushButton *keep = box.addButton(QStringLiteral("Keep for Later"), QMessageBox::RejectRole);
        box.setDefaultButton(restore ? restore : reveal);
        box.setEscapeButton(keep);
        box.exec();
        if (restore && box.clickedButton() == restore)
            return RecoveryChoice::restore;
        if (box.clickedButton() == discard)
            return RecoveryChoice::discard;
        if (box.clickedButton() == reveal)
            return RecoveryChoice::reveal;
        return RecoveryChoice::keepForLater;
    }

    bool confirmDelete(QWidget *parent, const QString &displayName) override
    {
        const QString title = QStringLiteral("Delete ") + displayName + QStringLiteral("?");
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, ownerFor(parent));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(
            QStringLiteral("This removes the SOP folder, editable document, Markdown, video, "
                           "screenshots, narration, and source evidence."));
        QPushButton *remove = box.addButton(QStringLiteral("Delete SOP"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == remove;
    }

    std::optional<QString> askName(QWidget *parent, const QString &initial) override
    {
        std::optional<QString> entered;
        NameSheet sheet(
            QStringLiteral("Rename SOP"), QStringLiteral("SOP name"), initial,
            [&entered](const QString &text) { entered = text; }, ownerFor(parent));
        sheet.setWindowModality(Qt::WindowModal);
        sheet.exec();
        return entered;
    }

    void actionFailed(QWidget *parent, const QString &message) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("SOP Action Failed"),
            QStringLiteral("SOP Action Failed"), QMessageBox::Ok, ownerFor(parent));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(
            message.isEmpty() ? QStringLiteral("The SOP action could not be completed.") : message);
        box.exec();
    }

    bool leaveWithRecovery(QWidget *parent, const QString &recoveryPath) override
    {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tandrel"),
            QStringLiteral("Tandrel couldn't save this SOP"), QMessageBox::NoButton, ownerFor(parent));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QStringLiteral("Your current edits are safe in a verified recovery copy at ")
            + recoveryPath
            + QStringLiteral(
                ". You can leave this SOP now and keep the copy; Tandrel offers to restore it the next "
                "time you open this SOP."));
        QPushButton *leave
            = box.addButton(QStringLiteral("Keep Recovery Copy and Continue"), QMessageBox::AcceptRole);
        QPushButton *stay = box.addButton(QStringLiteral("Stay"), QMessageBox::RejectRole);
        box.setDefaultButton(stay);
        box.setEscapeButton(stay);
        box.exec();
        return box.clickedButton() == leave;
    }

    SOPEditorModel::ChangedOnDiskChoice changedOnDisk(QWidget *parent, const QString &path) override
    {
        using Choice = SOPEditorModel::ChangedOnDiskChoice;
        QMessageBox box(QMessageBox::Warning, QStringLiteral("SOP Changed on Disk"),
            QStringLiteral("This SOP was changed on disk after the editor read it."), QMessageBox::NoButton,
            ownerFor(parent));
        box.setTextFormat(Qt::PlainText);
        box.setInformativeText(QStringLiteral("Another program wrote ") + path
            + QStringLiteral(" or sop.md. Replace them with the SOP in this editor, load the version on disk "
                             "(your unsaved edits are dropped), or cancel to keep your edits here unsaved."));
        QPushButton *replace
            = box.addButton(QStringLiteral("Replace with My Edits"), QMessageBox::DestructiveRole);
        QPushButton *load = box.addButton(QStringLiteral("Load Version on Disk"), QMessageBox::ResetRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == replace)
            return Choice::replace;
        if (box.clickedButton() == load)
            return Choice::loadFromDisk;
        return Choice::keepEdits;
    }

    void openFile(const QString &path) override { DesktopReveal::open(path); }
    void revealInFiles(const QString &path) override { DesktopReveal::reveal(path); }
};

} // namespace

std::shared_ptr<SOPDetailPresenter> SOPDetailPresenter::standard()
{
    return std::make_shared<StandardSOPDetailPresenter>();
}
