#pragma once

#include <QString>

namespace ReviewReveal {

// The one wording of the file-manager action on these screens.
inline QString revealInFilesTitle()
{
    return QStringLiteral("Reveal in Files");
}

} // namespace ReviewReveal
