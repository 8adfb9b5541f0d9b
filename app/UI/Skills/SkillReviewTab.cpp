#include "UI/Skills/SkillReviewTab.h"

QString rawValue(SkillReviewTab tab)
{
    switch (tab) {
    case SkillReviewTab::overview:
        return QStringLiteral("overview");
    case SkillReviewTab::findings:
        return QStringLiteral("findings");
    case SkillReviewTab::files:
        return QStringLiteral("files");
    }
    return {};
}

QString title(SkillReviewTab tab)
{
    switch (tab) {
    case SkillReviewTab::overview:
        return QStringLiteral("Overview");
    case SkillReviewTab::findings:
        return QStringLiteral("Findings");
    case SkillReviewTab::files:
        return QStringLiteral("Files");
    }
    return {};
}

QString symbolName(SkillReviewTab tab)
{
    switch (tab) {
    case SkillReviewTab::overview:
        return QStringLiteral("doc.richtext");
    case SkillReviewTab::findings:
        return QStringLiteral("shield.lefthalf.filled");
    case SkillReviewTab::files:
        return QStringLiteral("folder");
    }
    return {};
}

QList<SkillReviewTab> allSkillReviewTabs()
{
    return { SkillReviewTab::overview, SkillReviewTab::findings, SkillReviewTab::files };
}
