#pragma once

#include "Core/TandrelError.h"

// Refusals of the companion controller, worded as answers by the frame processor.
class BrowserCompanionError : public TandrelError
{
public:
    enum class Case { invalidPayload, inactiveSession, staleSession, unsupportedKind };

    static BrowserCompanionError invalidPayload(const QString &what)
    {
        return BrowserCompanionError(Case::invalidPayload, QStringLiteral("invalid payload: ") + what);
    }
    static BrowserCompanionError inactiveSession()
    {
        return BrowserCompanionError(Case::inactiveSession, QStringLiteral("no active browser capture session"));
    }
    static BrowserCompanionError staleSession()
    {
        return BrowserCompanionError(Case::staleSession, QStringLiteral("stale session identifier"));
    }
    static BrowserCompanionError unsupportedKind()
    {
        return BrowserCompanionError(Case::unsupportedKind, QStringLiteral("unsupported message kind"));
    }

    Case errorCase() const { return m_case; }
    // The answer text of this refusal.
    const QString &label() const { return description(); }

private:
    BrowserCompanionError(Case errorCase, QString text) : TandrelError(std::move(text)), m_case(errorCase) { }
    Case m_case;
};
