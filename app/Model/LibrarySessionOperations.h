#pragma once

#include "Library/Session.h"

#include <QSet>
#include <QString>
#include <QStringList>

class LibraryModel;

// Renaming and deleting recordings and the storage cleanup, for the library
// model. Each asks the pending-save coordinator first and is refused while a
// recording transfer runs.
class LibrarySessionOperations
{
public:
    explicit LibrarySessionOperations(LibraryModel &model)
        : m_model(model)
    {
    }

    bool renameSession(const QString &id, const QString &name);
    bool deleteSession(const QString &id);
    QSet<QString> deleteCompletedSessions(const QStringList &ids);

    // The record the session store builds from <sessions root>/<id>/; for an
    // id that is no safe folder name, a bare workflow record with no folder.
    Session recordFromFolder(const QString &id) const;

private:
    // After the recording folder is gone: drop its SOP recovery copy, if any.
    void removeRecoveryCopy(const QString &sessionID);
    // Clears the deleted recording from every step that links it. Raises the store's error.
    void unlinkFromProjects(const QString &sessionID);

    LibraryModel &m_model;
};
