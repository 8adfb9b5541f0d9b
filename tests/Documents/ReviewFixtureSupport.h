#pragma once

#include "Library/Session.h"
#include "Library/SessionStore.h"

#include "DocumentTestSupport.h"

#include <QDirIterator>

namespace tandrel::test {

// Copies tests/fixtures/Documents/<fixture> into the (temporary) library and
// loads it as the application would.
inline Session copyReviewFixture(const QString &fixture, const QString &sessionID)
{
    const QString from = goldenPath(fixture);
    const QString to = SessionStore::folderFor(sessionID);
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
    return SessionStore::loadSession(to);
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tandrel::test
