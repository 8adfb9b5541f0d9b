#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// The one thing the main window shows. A case and up to two payload strings;
// equal when the case and every payload string are equal.
class LibrarySelection
{
public:
    // Declaration order is part of the hash.
    enum class Case {
        project,
        projectStep,
        session,
        skillsLibrary,
        favourites,
        collection,
        tag,
        bundle,
        skill,
        skillFile,
        promptsLibrary,
        prompt,
        skillCreator,
        installTargets,
    };

    static LibrarySelection project(const QString &projectID) { return { Case::project, projectID }; }
    static LibrarySelection projectStep(const QString &projectID, const QString &stepID)
    {
        return { Case::projectStep, projectID, stepID };
    }
    static LibrarySelection session(const QString &sessionID) { return { Case::session, sessionID }; }
    static LibrarySelection skillsLibrary() { return { Case::skillsLibrary }; }
    static LibrarySelection favourites() { return { Case::favourites }; }
    static LibrarySelection collection(const QString &name) { return { Case::collection, name }; }
    static LibrarySelection tag(const QString &tag) { return { Case::tag, tag }; }
    static LibrarySelection bundle(const QString &name) { return { Case::bundle, name }; }
    static LibrarySelection skill(const QString &slug) { return { Case::skill, slug }; }
    static LibrarySelection skillFile(const QString &skillID, const QString &relativePath)
    {
        return { Case::skillFile, skillID, relativePath };
    }
    static LibrarySelection promptsLibrary() { return { Case::promptsLibrary }; }
    static LibrarySelection prompt(const QString &slug) { return { Case::prompt, slug }; }
    static LibrarySelection skillCreator() { return { Case::skillCreator }; }
    static LibrarySelection installTargets() { return { Case::installTargets }; }

    LibrarySelection() = default; // skillsLibrary; only for containers and the meta-type system

    Case kind() const { return m_case; }
    // The number of payload strings the case carries: 0, 1 or 2.
    static int payloadCount(Case kind);

    // First payload: project id, session id, collection, tag, bundle, skill slug,
    // skill id of a skillFile, prompt slug. Empty for payload-free cases.
    const QString &id() const { return m_first; }
    // Second payload: the step id of projectStep, the relative path of skillFile.
    const QString &detail() const { return m_second; }

    const QString &projectID() const { return m_first; }
    const QString &stepID() const { return m_second; }
    const QString &skillID() const { return m_first; }
    const QString &relativePath() const { return m_second; }

    bool operator==(const LibrarySelection &other) const
    {
        return m_case == other.m_case && m_first == other.m_first && m_second == other.m_second;
    }
    bool operator!=(const LibrarySelection &other) const { return !(*this == other); }

    // Readable form for logs and test failures: "projectStep(p1, s2)".
    QString debugText() const;

private:
    LibrarySelection(Case kind, QString first = {}, QString second = {})
        : m_case(kind)
        , m_first(std::move(first))
        , m_second(std::move(second))
    {
    }

    Case m_case = Case::skillsLibrary;
    QString m_first;
    QString m_second;
};

// The case number first, then the payload strings in order.
size_t qHash(const LibrarySelection &selection, size_t seed = 0) noexcept;

template <> struct std::hash<LibrarySelection>
{
    size_t operator()(const LibrarySelection &selection) const noexcept { return qHash(selection); }
};

using OptionalLibrarySelection = std::optional<LibrarySelection>;

Q_DECLARE_METATYPE(LibrarySelection)
Q_DECLARE_METATYPE(OptionalLibrarySelection)
