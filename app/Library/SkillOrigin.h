#pragma once

#include <QString>

#include <optional>

// Where a skill being saved into the vault came from.
struct SkillOrigin
{
    enum class Kind { session, project, projectStep, none };

    Kind kind = Kind::none;
    // session: the session id; project and projectStep: the project id.
    QString id;
    // projectStep only.
    QString stepID;

    static SkillOrigin session(QString sessionID) { return {Kind::session, std::move(sessionID), {}}; }
    static SkillOrigin project(QString projectID) { return {Kind::project, std::move(projectID), {}}; }
    static SkillOrigin projectStep(QString projectID, QString stepID)
    {
        return {Kind::projectStep, std::move(projectID), std::move(stepID)};
    }
    static SkillOrigin none() { return {}; }

    // The metadata's origin fields this origin fills.
    std::optional<QString> originSessionId() const
    {
        return kind == Kind::session ? std::optional<QString>(id) : std::nullopt;
    }
    std::optional<QString> originProjectId() const
    {
        return kind == Kind::project || kind == Kind::projectStep ? std::optional<QString>(id) : std::nullopt;
    }

    bool operator==(const SkillOrigin &other) const
    {
        return kind == other.kind && (kind == Kind::none || id == other.id)
            && (kind != Kind::projectStep || stepID == other.stepID);
    }
};
