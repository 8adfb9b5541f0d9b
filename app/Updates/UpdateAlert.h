#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One modal update alert: texts, buttons in order (the first is the default),
// and an optional extra button beside the text ("What's New").
struct UpdateAlert
{
    QString messageText;
    QString informativeText;
    QStringList buttons;
    std::optional<QString> accessoryButtonTitle;
};
