#pragma once

#include "Library/SkillFileLanguage.h"
#include "Skills/ExternalSkillReview.h"
#include "Skills/ReviewFileEntry.h"
#include "Skills/ReviewFileNode.h"
#include "Skills/SecurityFinding.h"
#include "UI/Skills/SkillReviewTab.h"

#include <QList>
#include <QString>

#include <optional>

// The review detail's view state. It belongs to the detail's place in the
// window, not to the record shown: a new record changes it only through the
// reset rules.
struct ReviewDetailState
{
    SkillReviewTab selectedTab = SkillReviewTab::overview;
    QString findingQuery;
    std::optional<QString> selectedRelativePath;
    std::optional<SecurityFinding> selectedFinding;
    // The finding the person was on when the filter came to list nothing.
    std::optional<SecurityFinding> findingBehindFilter;
    QList<ReviewFileEntry> fileEntries;
    QList<ReviewFileNode> fileTree;
    QString fileDraft;
    SkillFileLanguage fileLanguage = SkillFileLanguage::plainText;
    QString selectedText;
    std::optional<QString> fileError;
    std::optional<QString> actionError;
    // What the last decision did that the user should know (a link removed, say).
    std::optional<QString> actionNotice;
    QString notesDraft;
    bool isRescanning = false;
    // What the scan under way is doing, said at the press ("Scanning...").
    QString rescanDoing;
};
