#include "UI/Skills/ReviewPresentation.h"

namespace ReviewPresentation {

using Tone = LibraryStyle::Tone;

SymbolLook status(ExternalSkillReviewStatus status)
{
    QString text = rawValue(status);
    text[0] = text[0].toUpper();
    switch (status) {
    case ExternalSkillReviewStatus::pending:
        return { QStringLiteral("shield"), Tone::secondary, text };
    case ExternalSkillReviewStatus::approved:
        return { QStringLiteral("checkmark.shield"), Tone::green, text };
    case ExternalSkillReviewStatus::rejected:
        return { QStringLiteral("xmark.shield"), Tone::red, text };
    case ExternalSkillReviewStatus::quarantined:
        return { QStringLiteral("exclamationmark.shield"), Tone::orange, text };
    }
    return { QStringLiteral("shield"), Tone::secondary, text };
}

SymbolLook severity(SecuritySeverity severity)
{
    const QString badge = rawValue(severity).toUpper();
    switch (severity) {
    case SecuritySeverity::critical:
        return { QStringLiteral("xmark.octagon"), Tone::red, badge };
    case SecuritySeverity::high:
        return { QStringLiteral("exclamationmark.triangle"), Tone::orange, badge };
    case SecuritySeverity::notice:
        return { QStringLiteral("info.circle"), Tone::secondary, badge };
    }
    return { QStringLiteral("info.circle"), Tone::secondary, badge };
}

} // namespace ReviewPresentation
