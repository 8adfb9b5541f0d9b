#pragma once

#include "Core/TandrelError.h"

// Why a recovery envelope was refused.
class SOPRecoveryStoreError : public TandrelError
{
public:
    enum class Kind { unsupportedSchema, envelopeSessionMismatch, documentSessionMismatch, invalidTimestamp };

    static SOPRecoveryStoreError unsupportedSchema(int schema)
    {
        return { Kind::unsupportedSchema, QStringLiteral("Unsupported SOP recovery schema %1.").arg(schema) };
    }
    static SOPRecoveryStoreError envelopeSessionMismatch(const QString &expected, const QString &actual)
    {
        return { Kind::envelopeSessionMismatch,
            QStringLiteral("Recovery belongs to session %1, not %2.").arg(actual, expected) };
    }
    static SOPRecoveryStoreError documentSessionMismatch(const QString &expected, const QString &actual)
    {
        return { Kind::documentSessionMismatch,
            QStringLiteral("Recovered SOP document belongs to session %1, not %2.").arg(actual, expected) };
    }
    static SOPRecoveryStoreError invalidTimestamp()
    {
        return { Kind::invalidTimestamp, QStringLiteral("Recovery metadata has an invalid timestamp.") };
    }

    Kind kind() const { return m_kind; }

private:
    SOPRecoveryStoreError(Kind kind, QString description)
        : TandrelError(std::move(description))
        , m_kind(kind)
    {
    }

    Kind m_kind;
};
