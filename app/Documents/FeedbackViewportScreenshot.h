#pragma once

#include <QJsonObject>
#include <QString>

// One viewport capture the browser companion saved in browser/viewport.
struct FeedbackViewportScreenshot
{
    // "browser/viewport/<file name>"
    QString screenshotPath;
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const FeedbackViewportScreenshot &) const = default;
    QJsonObject toJson() const;
    // Raises DocumentDecodingError.
    static FeedbackViewportScreenshot decode(const QJsonObject &object);
};
