#pragma once

#include <QString>

// "Reveal in Files": opens the folder in the desktop's file manager. Nothing
// is checked first; a folder that does not exist opens nothing.
namespace FolderReveal {

void reveal(const QString &folder);

} // namespace FolderReveal
