#include "UI/Skills/InstallPackageSources.h"

#include "Library/SkillStore.h"
#include "Skills/InstallInstructionBuilder.h"
#include "UI/Skills/InstallSkillsRules.h"

#include <QDir>

namespace InstallPackageSources {
namespace {

// The name the package's root SKILL.md declares in valid YAML front matter.
std::optional<QString> declaredSkillName(const ExternalSkillReview &review)
{
    const auto &overview = review.overview;
    if (!overview || overview->frontmatterProblem || !overview->skillFilePaths.contains(QLatin1String("SKILL.md")))
        return std::nullopt;
    return overview->skillName;
}

} // namespace

QList<InstallPackageSource> packageSources(
    const QList<Skill> &skills, const QList<ExternalSkillReview> &reviews)
{
    QList<InstallPackageSource> sources;
    const QString root = SkillStore::skillsRoot();
    for (const Skill &skill : skills) {
        const SkillMetadata &meta = skill.metadata;
        sources.append({ QStringLiteral("skill:") + meta.slug, meta.name.isEmpty() ? meta.slug : meta.name,
            QStringLiteral("Tandrel skill"), QDir(root).filePath(meta.slug), std::nullopt });
    }
    for (const ExternalSkillReview &review : reviews) {
        if (review.status != ExternalSkillReviewStatus::approved)
            continue;
        const QString title = review.displayTitle();
        QString path = QDir::cleanPath(review.packagePath);
        sources.append({ InstallSkillsRules::packageID(review), title, QStringLiteral("Approved repo review"),
            path, InstallInstructionBuilder::reviewInstallName(declaredSkillName(review), title, review.id) });
    }
    return sources;
}

std::optional<InstallPackageSource> selectedPackage(
    const QList<InstallPackageSource> &sources, const std::optional<QString> &selectedPackageID)
{
    if (!selectedPackageID)
        return std::nullopt;
    for (const InstallPackageSource &source : sources) {
        if (source.id == *selectedPackageID)
            return source;
    }
    return std::nullopt;
}

} // namespace InstallPackageSources
