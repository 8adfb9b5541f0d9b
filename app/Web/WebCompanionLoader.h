#pragma once

#include "Platform/WebCompanionPrivacyMask.h"

#include <QString>

class WebCompanionModule;

// Opens the web companion's library at the first call and hands out its module;
// later calls return the same one. When the library is missing or cannot be
// loaded, module() is null and unavailableReason() says why, so the companion
// is reported as unavailable instead of taking the application down.
namespace WebCompanionLoader {

WebCompanionModule *module();
// Why the companion cannot be used here: the library's failure, else the module's own reason.
QString unavailableReason();
// Whether the library has been loaded into this process.
bool isLoaded();
// The capture's privacy mask for a companion not loaded yet: an "on" masks the
// companion as soon as it is loaded, before its window first shows.
void setPrivacyMaskAtLoad(WebCompanionPrivacyMask::State state);

} // namespace WebCompanionLoader
