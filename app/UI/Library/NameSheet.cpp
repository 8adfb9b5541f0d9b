#include "UI/Library/NameSheet.h"

#include "UI/Library/LibraryStyle.h"
#include "UI/Library/SheetButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameSheet::NameSheet(const QString &title, const QString &label, const QString &value,
    std::function<void(const QString &)> onSave, QWidget *parent)
    : QDialog(parent)
    , m_title(title)
    , m_onSave(std::move(onSave))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    LibraryStyle::title2(heading);
    layout->addWidget(heading);

    auto *fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(6);
    auto *caption = new QLabel(label, this);
    caption->setTextFormat(Qt::PlainText);
    LibraryStyle::callout(caption);
    m_field = new QLineEdit(value, this);
    m_field->setPlaceholderText(label);
    caption->setBuddy(m_field);
    m_field->setMinimumWidth(320);
    // The suggested name is replaced by the first key typed, not appended to.
    m_field->selectAll();
    fieldBox->addWidget(caption);
    fieldBox->addWidget(m_field);
    layout->addLayout(fieldBox);

    SheetButtons buttons = SheetButtons::make(this, QStringLiteral("Save"));
    m_save = buttons.confirm;
    m_cancel = buttons.cancel;
    layout->addLayout(buttons.row);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString text = m_field->text();
        // Closed first, so an onSave that rebuilds the presenter finds no open sheet.
        accept();
        if (m_onSave)
            m_onSave(text);
    });
}
