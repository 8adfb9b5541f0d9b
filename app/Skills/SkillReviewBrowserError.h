#pragma once

#include "Core/TandrelError.h"

// A path of a quarantined package that the review screens cannot open.
class SkillReviewBrowserError : public TandrelError
{
public:
    enum class Kind { invalidRelativePath, pathEscapesPackage, unsupportedTextFile };

    static SkillReviewBrowserError invalidRelativePath(const QString &path)
    {
        return { Kind::invalidRelativePath, path, QStringLiteral("' is not a valid review package path.") };
    }
    static SkillReviewBrowserError pathEscapesPackage(const QString &path)
    {
        return { Kind::pathEscapesPackage, path,
            QStringLiteral("' resolves outside the quarantined package.") };
    }
    static SkillReviewBrowserError unsupportedTextFile(const QString &path)
    {
        return { Kind::unsupportedTextFile, path, QStringLiteral("' is not a readable UTF-8 text file.") };
    }

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }

private:
    SkillReviewBrowserError(Kind kind, const QString &path, const QString &sentence)
        : TandrelError(QLatin1Char('\'') + path + sentence)
        , m_kind(kind)
        , m_path(path)
    {
    }

    Kind m_kind;
    QString m_path;
};
