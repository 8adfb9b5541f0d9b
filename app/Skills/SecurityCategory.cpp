#include "Skills/SecurityCategory.h"

namespace SecurityCategory {

QStringList all()
{
    return { promptInjection, dynamicCodeExecution, processExecution, agentCommandLaunch, credentialPattern,
        dependencyManifest, encodedPayload, hiddenPath, hiddenPrompt, minifiedOrObfuscated,
        remoteInstallScript, stealthCommand, networkAccess, filesystemWrite, commentedDangerousCode,
        commentedNetworkCode, commentedFilesystemCode };
}

} // namespace SecurityCategory
