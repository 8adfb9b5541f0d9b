#include "UI/Library/FolderReveal.h"

#include <QDesktopServices>
#include <QUrl>

namespace FolderReveal {

void reveal(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace FolderReveal
