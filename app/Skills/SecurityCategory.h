#pragma once

#include <QLatin1String>
#include <QStringList>

// The category keys the scanner reports under; explainers and the review
// screens are keyed by them.
namespace SecurityCategory {

inline constexpr QLatin1String promptInjection { "prompt-injection" };
inline constexpr QLatin1String dynamicCodeExecution { "dynamic-code-execution" };
inline constexpr QLatin1String processExecution { "process-execution" };
inline constexpr QLatin1String agentCommandLaunch { "agent-command-launch" };
inline constexpr QLatin1String credentialPattern { "credential-pattern" };
inline constexpr QLatin1String dependencyManifest { "dependency-manifest" };
inline constexpr QLatin1String encodedPayload { "encoded-payload" };
inline constexpr QLatin1String hiddenPath { "hidden-path" };
inline constexpr QLatin1String hiddenPrompt { "hidden-prompt" };
inline constexpr QLatin1String minifiedOrObfuscated { "minified-or-obfuscated" };
inline constexpr QLatin1String remoteInstallScript { "remote-install-script" };
inline constexpr QLatin1String stealthCommand { "stealth-command" };
inline constexpr QLatin1String networkAccess { "network-access" };
inline constexpr QLatin1String filesystemWrite { "filesystem-write" };
inline constexpr QLatin1String commentedDangerousCode { "commented-dangerous-code" };
inline constexpr QLatin1String commentedNetworkCode { "commented-network-code" };
inline constexpr QLatin1String commentedFilesystemCode { "commented-filesystem-code" };

// Every key above, in the explainers' order.
QStringList all();

} // namespace SecurityCategory
