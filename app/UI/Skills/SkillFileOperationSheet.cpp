#include "UI/Skills/SkillFileOperationSheet.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SkillFileOperationSheet::SkillFileOperationSheet(
    const SkillFileOperation &operation, std::function<void(const QString &)> onSave, QWidget *parent)
    : QDialog(parent)
    , m_operation(operation)
{
    setWindowTitle(operation.title());
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *title = new QLabel(operation.title(), this);
    LibraryStyle::title2(title);
    layout->addWidget(title);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(6);
    auto *label = new QLabel(operation.fieldLabel(), this);
    LibraryStyle::callout(label);
    fieldColumn->addWidget(label);
    m_field = new QLineEdit(operation.path, this);
    m_field->setPlaceholderText(operation.fieldLabel());
    label->setBuddy(m_field);
    m_field->setMinimumWidth(360);
    fieldColumn->addWidget(m_field);
    layout->addLayout(fieldColumn);
    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Save"));
    m_save = buttons.confirm;
    layout->addLayout(buttons.row);
    const auto refresh = [this] { m_save->setEnabled(!m_field->text().trimmed().isEmpty()); };
    connect(m_field, &QLineEdit::textChanged, this, refresh);
    refresh();
    connect(m_save, &QPushButton::clicked, this, [this, onSave = std::move(onSave)] {
        if (!m_save->isEnabled())
            return;
        const QString value = m_field->text();
        if (onSave)
            onSave(value);
        accept();
    });
}
