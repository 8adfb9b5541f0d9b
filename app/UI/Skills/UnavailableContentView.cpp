#include "UI/Skills/UnavailableContentView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"

#include <QLabel>
#include <QVBoxLayout>

UnavailableContentView::UnavailableContentView(
    const QString &title, const QString &symbol, const QString &description, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto *icon = new QLabel(this);
    AccessibleKind::hideDecoration(icon);
    icon->setPixmap(LibraryStyle::symbolPixmap(symbol, 40));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_title = new QLabel(title, this);
    m_title->setAlignment(Qt::AlignCenter);
    LibraryStyle::title3(m_title);
    layout->addWidget(m_title);
    m_description = new QLabel(this);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    LibraryStyle::setTone(m_description, LibraryStyle::Tone::secondary);
    layout->addWidget(m_description);
    layout->addStretch(1);
    setDescription(description);
}

void UnavailableContentView::setDescription(const QString &description)
{
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
}

QString UnavailableContentView::titleText() const
{
    return m_title->text();
}

QString UnavailableContentView::descriptionText() const
{
    return m_description->text();
}
