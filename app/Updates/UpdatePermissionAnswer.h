#pragma once

// The answer to the update engine's one-time question about automatic checks.
struct UpdatePermissionAnswer
{
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};
