#include "UI/Skills/ReviewEmptyState.h"

#include "UI/Library/LibraryStyle.h"

#include <QLabel>
#include <QVBoxLayout>

ReviewEmptyState::ReviewEmptyState(
    const QString &symbolName, const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addStretch(1);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(LibraryStyle::symbolPixmap(symbolName, 40));
    symbol->setAlignment(Qt::AlignCenter);
    LibraryStyle::setTone(symbol, LibraryStyle::Tone::secondary);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    LibraryStyle::title3(m_title);
    m_description = new QLabel(description, this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LibraryStyle::callout(m_description);
    LibraryStyle::setTone(m_description, LibraryStyle::Tone::secondary);
    m_description->setVisible(!description.isEmpty());
    layout->addWidget(symbol);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addStretch(1);
}

void ReviewEmptyState::setDescription(const QString &description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

QString ReviewEmptyState::title() const
{
    return m_title->text();
}

QString ReviewEmptyState::description() const
{
    return m_description->text();
}
