#include "Skills/InstallTargetKind.h"

QString rawValue(InstallTargetKind kind)
{
    switch (kind) {
    case InstallTargetKind::claude:
        return QStringLiteral("claude");
    case InstallTargetKind::codex:
        return QStringLiteral("codex");
    case InstallTargetKind::agentsShared:
        return QStringLiteral("agentsShared");
    case InstallTargetKind::cursor:
        return QStringLiteral("cursor");
    case InstallTargetKind::gemini:
        return QStringLiteral("gemini");
    case InstallTargetKind::chatGPT:
        return QStringLiteral("chatGPT");
    }
    return {};
}

QList<InstallTargetKind> allInstallTargetKinds()
{
    return { InstallTargetKind::claude, InstallTargetKind::codex, InstallTargetKind::agentsShared,
        InstallTargetKind::cursor, InstallTargetKind::gemini, InstallTargetKind::chatGPT };
}

std::optional<InstallTargetKind> installTargetKindFromRawValue(const QString &raw)
{
    for (const auto kind : allInstallTargetKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}
