#pragma once

#include "Skills/ExternalSkillReviewStatus.h"
#include "Skills/SecuritySeverity.h"
#include "UI/Skills/SymbolLook.h"

// The shared look of review states and finding severities on the review screens.
namespace ReviewPresentation {

// Text: the raw value with its first letter in upper case ("Quarantined").
SymbolLook status(ExternalSkillReviewStatus status);
// Text: the badge, the raw value in upper case ("CRITICAL").
SymbolLook severity(SecuritySeverity severity);

} // namespace ReviewPresentation
