#pragma once

#include "Library/Session.h"
#include "Library/SessionKind.h"

#include <QString>

// A document that failed or was withheld; the document screens show its
// message with their retry action.
struct CaptureOutputFailure
{
    Session session;
    SessionKind kind = SessionKind::workflow;
    QString message;

    // "<session id>-<kind raw value>"
    QString id() const { return session.id + QLatin1Char('-') + rawValue(kind); }
    bool operator==(const CaptureOutputFailure &) const = default;
};
