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
    if (QOpenGLContext::globalShareContext())
        return true;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || app->thread() != QThread::currentThread())
        return false;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        TandrelLog::line(QStringLiteral("No shared GL context: the web companion draws without the GPU."));
        return false;
    }
    made = context.release();
    qt_gl_set_global_share_context(made);
    qAddPostRoutine(release);
    // Widgets that draw through GL read the attribute to share with it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

} // namespace SharedGlContext
