#include "UI/Skills/ReviewNotes.h"

namespace ReviewNotes {

std::optional<QString> normalized(const QString &draft)
{
    QString trimmed = draft.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace ReviewNotes
