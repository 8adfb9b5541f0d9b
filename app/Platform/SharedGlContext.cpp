#include "Platform/SharedGlContext.h"

#include "Core/TandrelLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QThread>

#include <memory>

// Qt's own setter for the context QOpenGLContext::globalShareContext() hands
// out; it has no public header. Qt's web engine uses it the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

QOpenGLContext *made = nullptr;

// Before the platform integration goes, as Qt does for its own.
void release()
{
    if (QOpenGLContext::globalShareContext() == made)
        qt_gl_set_global_share_context(nullptr);
    delete made;
    made = nullptr;
}

} // namespace

namespace SharedGlContext {

bool ensure()
{
    if (const QOpenGLContext *shared = QOpenGLContext::globalShareContext())
        return shared->isValid();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || app->thread() != QThread::currentThread())
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    const bool created = context->create();
    // Set even when it could not be made, as Qt sets its own: the engine
    // reads the global context's format and validity, and draws without the
    // GPU when it is not valid, where none at all takes it down.
    made = context.release();
    qt_gl_set_global_share_context(made);
    qAddPostRoutine(release);
    // Qt::AA_ShareOpenGLContexts is not set now: Qt takes it only before the
    // application exists, and warns. Every context Qt and the engine make
    // shares with the global one whenever it exists; the attribute itself only
    // spares a GL widget its reset when it moves to another window, and the
    // page's view is placed in its window once, before it first draws.
    if (!created) {
        TandrelLog::line(
            QStringLiteral("No shared GL context could be made: this display offers no OpenGL."));
        return false;
    }
    return true;
}

} // namespace SharedGlContext
