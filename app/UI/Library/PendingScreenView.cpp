#include "UI/Library/PendingScreenView.h"

#include "UI/Library/LibraryStyle.h"

#include <QLabel>
#include <QVBoxLayout>

PendingScreenView::PendingScreenView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch(1);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    LibraryStyle::title2(m_title);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    LibraryStyle::setTone(m_detail, LibraryStyle::Tone::secondary);
    layout->addWidget(m_title);
    layout->addWidget(m_detail);
    layout->addStretch(1);
}

void PendingScreenView::setContent(const QString &title, const QString &selectionName)
{
    m_title->setText(title);
    m_detail->setText(selectionName.isEmpty()
            ? QStringLiteral("This screen is not available in this version of Tandrel yet.")
            : selectionName
                + QStringLiteral(" is selected. This screen is not available in this "
                                 "version of Tandrel yet."));
}

QString PendingScreenView::title() const
{
    return m_title->text();
}

QString PendingScreenView::detail() const
{
    return m_detail->text();
}
