#include "Library/SessionKind.h"

QString rawValue(SessionKind kind)
{
    switch (kind) {
    case SessionKind::workflow: return QStringLiteral("workflow");
    case SessionKind::feedback: return QStringLiteral("feedback");
    case SessionKind::webFeedback: return QStringLiteral("webFeedback");
    case SessionKind::sop: return QStringLiteral("sop");
    }
    return QStringLiteral("workflow");
}

std::optional<SessionKind> sessionKindFromRawValue(const QString &raw)
{
    for (const SessionKind kind :
         {SessionKind::workflow, SessionKind::feedback, SessionKind::webFeedback, SessionKind::sop}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}
