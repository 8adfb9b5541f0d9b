#pragma once

#include "Updates/AppcastItem.h"
#include "Updates/PostponedInstall.h"

// Asked by the update engine before it replaces the running AppImage and
// relaunches: true postpones, and the delegate runs `install` later.
class UpdaterDelegate
{
public:
    virtual ~UpdaterDelegate() = default;
    virtual bool shouldPostponeRelaunchForUpdate(const AppcastItem &item, PostponedInstall install) = 0;
};
