#pragma once

struct PlatformCaptureSources;

// Installs the X11 input roles (event tap, focus inspector, application
// observer) into the roles of sources that are still empty. Without an X11
// display they still install: each then refuses or stays empty with a reason
// ("Input capture needs an X11 display ...") instead of failing later.
namespace X11InputSources {
void addTo(PlatformCaptureSources &sources);
}
