#include "UI/Skills/SkillFileOperations.h"

#include "Core/OffThreadRead.h"
#include "Core/TandrelError.h"
#include "Library/SkillStore.h"
#include "UI/Skills/SkillFileOperationSheet.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

bool askDelete(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(message);
    box.setWindowModality(Qt::WindowModal);
    QPushButton *confirm = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirm;
}

} // namespace

SkillFileOperations::SkillFileOperations(QWidget *dialogParent)
    : QObject(dialogParent)
    , m_dialogParent(dialogParent)
{
}

void SkillFileOperations::openSheet(const SkillFileOperation &operation)
{
    auto *sheet = new SkillFileOperationSheet(
        operation, [this, operation](const QString &value) { emit pathEntered(operation, value); },
        m_dialogParent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void SkillFileOperations::apply(
    const QString &slug, const SkillFileOperation &operation, const QString &value)
{
    QString selection;
    try {
        switch (operation.kind) {
        case SkillFileOperation::Kind::newFile:
            OffThreadRead::run([slug, value] { SkillStore::createFile(slug, value, QString()); });
            break;
        case SkillFileOperation::Kind::newFolder:
            OffThreadRead::run([slug, value] { SkillStore::createFolder(slug, value); });
            break;
        case SkillFileOperation::Kind::rename:
            OffThreadRead::run(
                [slug, from = operation.path, value] { SkillStore::renameEntry(slug, from, value); });
            break;
        }
        selection = SkillStore::normalizeRelativePath(value);
    } catch (const TandrelError &error) {
        emit failed(error.description());
        return;
    }
    emit applied(selection);
}

bool SkillFileOperations::confirmDelete(const QString &relativePath) const
{
    const QString title = QStringLiteral("Delete ") + relativePath + QStringLiteral("?");
    const QString message
        = QStringLiteral("This removes the selected file or folder from the Tandrel skill vault.");
    return m_confirmDelete ? m_confirmDelete(title, message) : askDelete(m_dialogParent, title, message);
}

void SkillFileOperations::remove(const QString &slug, const QString &relativePath)
{
    try {
        OffThreadRead::run([slug, relativePath] { SkillStore::deleteEntry(slug, relativePath); });
    } catch (const TandrelError &error) {
        emit failed(error.description());
        return;
    }
    emit removed();
}
