#pragma once

#include "Platform/ClickScreenshotSource.h"

#include <QDir>
#include <QImage>
#include <QPromise>

#include <memory>

namespace tandrel::test {

// Saves a small real PNG per click; can fail, or hold the answers until the test releases them.
class FakeClickScreenshotSource final : public ClickScreenshotSource
{
public:
    bool fails = false;
    bool hold = false;
    QList<int> indexes;

    QFuture<std::optional<ClickScreenshot>> captureClick(
        const QString &sessionFolder, int index, QPointF) override
    {
        indexes << index;
        auto promise = std::make_shared<QPromise<std::optional<ClickScreenshot>>>();
        promise->start();
        auto future = promise->future();
        m_pending.append({ promise, sessionFolder, index });
        if (!hold)
            releaseAll();
        return future;
    }

    int pending() const { return m_pending.size(); }
    void releaseAll()
    {
        while (!m_pending.isEmpty()) {
            auto entry = m_pending.takeFirst();
            std::optional<ClickScreenshot> result;
            if (!fails) {
                QDir().mkpath(entry.folder + QStringLiteral("/clicks"));
                const QString path = entry.folder + QString::asprintf("/clicks/click-%03d.png", entry.index);
                QImage image(64, 48, QImage::Format_ARGB32);
                image.fill(Qt::white);
                if (image.save(path, "PNG"))
                    result = ClickScreenshot { path, image.width(), image.height() };
            }
            entry.promise->addResult(result);
            entry.promise->finish();
        }
    }

private:
    struct Pending
    {
        std::shared_ptr<QPromise<std::optional<ClickScreenshot>>> promise;
        QString folder;
        int index;
    };
    QList<Pending> m_pending;
};

} // namespace tandrel::test
