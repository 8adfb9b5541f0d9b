#include "UI/Skills/LibraryListHeader.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Icons/SymbolIcon.h"
#include "UI/Library/LibraryStyle.h"

#include <QLineEdit>
#include <QVBoxLayout>

LibraryListHeader::LibraryListHeader(int spacing, QWidget *screen)
    : QWidget(screen)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(spacing);
}

QLineEdit *LibraryListHeader::addFilterField(const QString &placeholder)
{
    auto *filter = new QLineEdit(this);
    filter->setPlaceholderText(placeholder);
    filter->setAccessibleName(placeholder);
    filter->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    // The magnifier only marks the field as a filter: nothing to press.
    for (QWidget *glass : filter->findChildren<QWidget *>())
        AccessibleKind::hideDecoration(glass);
    m_rows->addWidget(filter);
    return filter;
}

QVBoxLayout *LibraryListHeader::placeAtTopOf(QWidget *screen)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(this);
    layout->addWidget(LibraryStyle::divider(screen));
    return layout;
}
