#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// One console message of the page.
struct BrowserConsoleEvent
{
    double timestamp = 0;
    QString level;
    QString text;
    std::optional<QString> source;
    std::optional<QString> stack;

    QJsonObject toJson() const;
    static std::optional<BrowserConsoleEvent> fromJson(const QJsonObject &object);
    bool operator==(const BrowserConsoleEvent &) const = default;
};
