#include "Core/LibraryOnFirstUse.h"

#include "Core/TandrelLog.h"

namespace LibraryOnFirstUse {

void *open(const char *soname)
{
    void *opened = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!opened)
        TandrelLog::line(QStringLiteral("%1 could not be loaded: %2")
                             .arg(QString::fromLatin1(soname), QString::fromLocal8Bit(::dlerror())));
    return opened;
}

} // namespace LibraryOnFirstUse
