#include "UI/Library/SidebarRowWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SidebarRowWidget::SidebarRowWidget(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_symbolName(symbol)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 3, 6, 3);
    layout->setSpacing(8);
    m_symbol = new QLabel(this);
    m_symbol->setPixmap(LibraryStyle::symbolPixmap(symbol, 14));
    m_symbol->setFixedWidth(16);
    layout->addWidget(m_symbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_caption = new QLabel(this);
    m_caption->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_caption);
    m_caption->hide();
    texts->addWidget(m_title);
    texts->addWidget(m_caption);
    layout->addLayout(texts, 1);
    m_trailing = new QLabel(this);
    m_trailing->setTextFormat(Qt::PlainText);
    LibraryStyle::caption(m_trailing);
    LibraryStyle::setTone(m_trailing, LibraryStyle::Tone::secondary);
    m_trailing->hide();
    layout->addWidget(m_trailing);
}

void SidebarRowWidget::setCaption(const QString &text, LibraryStyle::Tone tone, bool monospaced)
{
    m_caption->setText(text);
    if (monospaced)
        LibraryStyle::monospacedCaption(m_caption);
    LibraryStyle::setTone(m_caption, tone);
    m_caption->setVisible(!text.isEmpty());
}

void SidebarRowWidget::setTrailing(const QString &text)
{
    m_trailing->setText(text);
    m_trailing->setVisible(!text.isEmpty());
}

void SidebarRowWidget::setSymbolTone(LibraryStyle::Tone tone)
{
    LibraryStyle::setTone(m_symbol, tone);
}

void SidebarRowWidget::setLeadingIndent(int px)
{
    QMargins margins = layout()->contentsMargins();
    margins.setLeft(px);
    layout()->setContentsMargins(margins);
}

QString SidebarRowWidget::title() const
{
    return m_title->text();
}

QString SidebarRowWidget::caption() const
{
    return m_caption->isHidden() ? QString() : m_caption->text();
}

LibraryStyle::Tone SidebarRowWidget::captionTone() const
{
    return LibraryStyle::toneOf(m_caption);
}

QString SidebarRowWidget::trailing() const
{
    return m_trailing->isHidden() ? QString() : m_trailing->text();
}
