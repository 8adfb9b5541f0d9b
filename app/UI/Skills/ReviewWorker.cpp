#include "UI/Skills/ReviewWorker.h"

#include "Core/BackgroundJobs.h"
#include "Core/TandrelError.h"

#include <QCoreApplication>

#include <exception>

namespace ReviewWorker {

QString currentErrorDescription()
{
    try {
        throw;
    } catch (const TandrelError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("The operation failed.");
    }
}

CancelToken run(std::function<void()> job, std::function<void(const std::optional<QString> &error)> done)
{
    return BackgroundJobs::start([job = std::move(job), done = std::move(done)]() mutable {
        std::optional<QString> error;
        try {
            job();
        } catch (...) {
            error = currentErrorDescription();
        }
        // At quit the application may be gone before a long clone ends; its outcome then goes nowhere.
        if (QCoreApplication *application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [done = std::move(done), error] { done(error); }, Qt::QueuedConnection);
    });
}

} // namespace ReviewWorker
