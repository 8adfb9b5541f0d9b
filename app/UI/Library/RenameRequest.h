#pragma once

#include <QString>
#include <QUuid>

// Asks the sidebar for the rename sheet of one item; every request is a new
// presentation, even for the same item.
struct RenameRequest
{
    enum class TargetKind { project, step, session };
    struct Target
    {
        TargetKind kind = TargetKind::session;
        // project id (project, step) or recording id (session)
        QString id;
        // step id (step only)
        QString stepID;

        static Target project(QString projectID) { return { TargetKind::project, std::move(projectID), {} }; }
        static Target step(QString projectID, QString stepID)
        {
            return { TargetKind::step, std::move(projectID), std::move(stepID) };
        }
        static Target session(QString sessionID) { return { TargetKind::session, std::move(sessionID), {} }; }
        bool operator==(const Target &other) const = default;
    };

    Target target;
    QString title;
    QString label;
    QString currentName;
    QUuid id = QUuid::createUuid();
};
