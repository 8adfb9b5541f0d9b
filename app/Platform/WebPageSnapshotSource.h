#pragma once

#include <QFuture>
#include <QImage>
#include <QRectF>

#include <optional>

// A picture of a rectangle of the in-app web page (the companion's web view).
class WebPageSnapshotSource
{
public:
    virtual ~WebPageSnapshotSource() = default;
    // rect in view points; no image when the snapshot failed.
    virtual QFuture<std::optional<QImage>> takeSnapshot(const QRectF &rect) = 0;
};
