#include "UI/Skills/EntryMetadataEdits.h"

namespace EntryMetadataEdits {

bool canAddTag(const QString &newTag)
{
    for (const QChar character : newTag) {
        if (character != QLatin1Char(' ') && character != QLatin1Char('\t'))
            return true;
    }
    return false;
}

} // namespace EntryMetadataEdits
