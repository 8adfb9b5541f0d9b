#pragma once

#include "Skills/SecurityCategoryExplainer.h"

#include <QHash>
#include <QString>

#include <optional>

// The fixed explainer of every category the scanner reports.
namespace SecurityFindingExplainers {

// Keyed by the exact category text; built once, never changed.
const QHash<QString, SecurityCategoryExplainer> &explainers();
// nullopt for a category this version does not know.
std::optional<SecurityCategoryExplainer> explainer(const QString &category);

} // namespace SecurityFindingExplainers
