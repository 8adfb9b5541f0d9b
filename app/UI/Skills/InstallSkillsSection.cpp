#include "UI/Skills/InstallSkillsSection.h"

QString segmentLabel(InstallSkillsSection section)
{
    switch (section) {
    case InstallSkillsSection::reviewedRepos:
        return QStringLiteral("Reviewed Repos");
    case InstallSkillsSection::installHandoff:
        return QStringLiteral("Install Handoff");
    }
    return {};
}

QList<InstallSkillsSection> allInstallSkillsSections()
{
    return { InstallSkillsSection::reviewedRepos, InstallSkillsSection::installHandoff };
}
