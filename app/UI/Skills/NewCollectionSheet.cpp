#include "UI/Skills/NewCollectionSheet.h"

#include "UI/Library/NameSheet.h"

NameSheet *NewCollectionSheet::open(
    const QString &title, const std::function<void(const QString &)> &create, QWidget *screen)
{
    auto *sheet = new NameSheet(
        title, QStringLiteral("Collection name"), QStringLiteral("Untitled Collection"), create, screen);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}
