#pragma once

#include <QList>
#include <QString>

// The Install Skills screen's two sections, in picker order.
enum class InstallSkillsSection { reviewedRepos, installHandoff };

QString segmentLabel(InstallSkillsSection section);
QList<InstallSkillsSection> allInstallSkillsSections();
