#pragma once

#include <QString>

#include <optional>

// The kind of a recording; stored as its raw value ("workflow", "feedback",
// "webFeedback", "sop").
enum class SessionKind { workflow, feedback, webFeedback, sop };

QString rawValue(SessionKind kind);
std::optional<SessionKind> sessionKindFromRawValue(const QString &raw);
