#pragma once

#include <QList>
#include <QString>

// The tabs of a review's detail, in picker order.
enum class SkillReviewTab { overview, findings, files };

QString rawValue(SkillReviewTab tab);
QString title(SkillReviewTab tab);
QString symbolName(SkillReviewTab tab);
QList<SkillReviewTab> allSkillReviewTabs();
