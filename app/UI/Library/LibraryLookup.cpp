#include "UI/Library/LibraryLookup.h"

#include "Core/PathComponent.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"

#include <QFileInfo>

namespace LibraryLookup {

std::optional<Session> findSession(const LibraryModel &library, const QString &id)
{
    for (const Session &session : library.sessions()) {
        if (session.id == id)
            return session;
    }
    // The model builds a bare record for any id; only a real folder counts as found.
    if (!PathComponent::isSafe(id) || !QFileInfo(SessionStore::folderFor(id)).isDir())
        return std::nullopt;
    return library.session(id);
}

} // namespace LibraryLookup
