#pragma once

#include "Library/Project.h"
#include "Library/Session.h"

#include <QString>
#include <QUuid>

// Asks the sidebar for the delete confirmation of one project or recording.
struct DeleteRequest
{
    enum class TargetKind { project, session };
    struct Target
    {
        TargetKind kind = TargetKind::session;
        QString id;
        bool operator==(const Target &other) const = default;
    };

    Target target;
    // What goes, as the library shows it.
    QString name;
    QString title;
    QString message;
    QString actionTitle;
    QUuid id = QUuid::createUuid();

    static DeleteRequest project(const Project &project);
    static DeleteRequest session(const Session &session);
};
