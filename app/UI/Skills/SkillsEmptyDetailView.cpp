#include "UI/Skills/SkillsEmptyDetailView.h"

#include "UI/Access/AccessibleKind.h"
#include "UI/Library/LibraryStyle.h"

#include <QLabel>
#include <QVBoxLayout>

SkillsEmptyDetailView::SkillsEmptyDetailView(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto *symbol = new QLabel(this);
    AccessibleKind::hideDecoration(symbol);
    symbol->setPixmap(LibraryStyle::symbolPixmap(QStringLiteral("books.vertical"), 48));
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    auto *heading = new QLabel(QStringLiteral("Pick a skill"), this);
    heading->setAlignment(Qt::AlignCenter);
    LibraryStyle::headline(heading);
    layout->addWidget(heading);
    auto *line = new QLabel(QStringLiteral("Choose a skill from the list to view or edit it."), this);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    LibraryStyle::setTone(line, LibraryStyle::Tone::secondary);
    layout->addWidget(line);
    layout->addStretch(1);
}
