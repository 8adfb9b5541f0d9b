#pragma once

// The GL context that windows drawing through OpenGL share their textures
// with. Qt makes it in the application's constructor when asked to beforehand
// (Qt::AA_ShareOpenGLContexts); on X11 that is half of Tandrel's start-up, for
// the web companion alone. It is made here instead, once, before the browser
// engine's library is loaded and before any window that shows a page exists.
namespace SharedGlContext {

// Makes the context unless one exists; false when it could not be made (the
// engine then draws without the GPU, as it does on a display with no GL).
bool ensure();

} // namespace SharedGlContext
