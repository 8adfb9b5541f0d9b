#pragma once

#include <QString>

// "Reveal in Files": asks the desktop's file manager to show an item
// selected in its folder (org.freedesktop.FileManager1), else opens the
// folder that holds it. Returns at once; nothing is reported.
namespace DesktopReveal {

void reveal(const QString &path);
// Opens a file with the desktop's default application.
void open(const QString &path);

} // namespace DesktopReveal
