#pragma once

#include <QString>

// The user-facing explanation of one finding category.
struct SecurityCategoryExplainer
{
    QString title;
    QString whatItIs;
    QString risk;
    QString howToJudge;

    bool operator==(const SecurityCategoryExplainer &other) const = default;
};
