#pragma once

#include "Library/SessionKind.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// One recorded session as the rest of the application handles it. Its file form
// is SessionMeta (meta.json in the folder).
struct Session
{
    QString id;
    QDateTime createdAt;
    // Absolute path of the session folder, the base of every session-relative path.
    QString folder;
    SessionKind kind = SessionKind::workflow;
    std::optional<QString> name;

    bool operator==(const Session &other) const = default;

    // Creates <sessions root>/<new id>/ with out/ (and pins/ for webFeedback) and
    // the first meta.json. Raises FileError / JsonEncodingError; nothing already
    // created is removed on a later failure.
    static Session makeNew(SessionKind kind);
    // Rewrites meta.json from the session; a stop time, name or reason for a
    // cut-short end already in the file survives when the arguments lack them.
    static void writeMeta(const Session &session, bool isFinal, std::optional<QDateTime> stoppedAt,
        const std::optional<QString> &cutShort = std::nullopt);
    // "yyyyMMdd-HHmmss" in local time, "-", 8 lower-case hex digits of a new UUID.
    static QString generateID(const QDateTime &at);

    // <folder>/video/walkthrough.mov, else .mp4, when present.
    std::optional<QString> existingWalkthroughVideoFile() const;
    // <folder>/<relativePath>.
    QString filePath(const QString &relativePath) const;
    // <folder>/meta.json
    QString metaPath() const;
    // <folder>/events.jsonl
    QString eventsPath() const;
};

size_t qHash(const Session &session, size_t seed = 0) noexcept;
