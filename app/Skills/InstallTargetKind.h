#pragma once

#include <QList>
#include <QString>

#include <optional>

// The agent tools a skill can be installed for; stored as the case name.
enum class InstallTargetKind { claude, codex, agentsShared, cursor, gemini, chatGPT };

QString rawValue(InstallTargetKind kind);
// Exact, case-sensitive.
std::optional<InstallTargetKind> installTargetKindFromRawValue(const QString &raw);
// In declaration order.
QList<InstallTargetKind> allInstallTargetKinds();
