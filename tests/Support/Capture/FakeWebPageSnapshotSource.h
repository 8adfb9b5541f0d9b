#pragma once

#include "Platform/WebPageSnapshotSource.h"

#include <QPromise>

#include <memory>

namespace tandrel::test {

// Renders a plain picture of the requested size, or none; can hold the answer.
class FakeWebPageSnapshotSource final : public WebPageSnapshotSource
{
public:
    bool fails = false;
    bool hold = false;
    QColor fill = Qt::blue;
    QList<QRectF> requests;

    QFuture<std::optional<QImage>> takeSnapshot(const QRectF &rect) override
    {
        requests << rect;
        auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
        promise->start();
        auto future = promise->future();
        m_pending.append({ promise, rect });
        if (!hold)
            releaseAll();
        return future;
    }
    void releaseAll()
    {
        while (!m_pending.isEmpty()) {
            auto [promise, rect] = m_pending.takeFirst();
            std::optional<QImage> image;
            if (!fails && rect.width() >= 1 && rect.height() >= 1) {
                image = QImage(rect.size().toSize(), QImage::Format_ARGB32);
                image->fill(fill);
            }
            promise->addResult(image);
            promise->finish();
        }
    }

private:
    struct Pending
    {
        std::shared_ptr<QPromise<std::optional<QImage>>> promise;
        QRectF rect;
    };
    QList<Pending> m_pending;
};

} // namespace tandrel::test
