#pragma once

#include <QString>

// Why a field of a record did not read, for records whose errors name the key.
struct RecordFieldFailure
{
    QString key;
    // What the value should have been ("text", "a number", ...); empty when
    // the key was missing or null.
    QString expected;

    // The decoding message the user sees, naming the key.
    QString message() const
    {
        if (expected.isEmpty())
            return QStringLiteral("The data couldn't be read because the key \"%1\" is missing.").arg(key);
        return QStringLiteral("The data couldn't be read because \"%1\" is not %2.").arg(key, expected);
    }
};
