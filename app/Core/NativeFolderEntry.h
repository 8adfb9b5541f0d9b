#pragma once

#include <QByteArray>

// One name in a folder as the file system lists it, with the kind of file it
// told along (a dirent's d_type: DT_REG, DT_DIR, DT_LNK, ...; DT_UNKNOWN
// where the file system does not tell, and lstat must).
struct NativeFolderEntry
{
    QByteArray name;
    unsigned char type = 0;
};
