#include "Web/ConsoleSecretRedactor.h"

#include <QJsonDocument>
#include <QJsonObject>

bool ConsoleSecretRedactor::learn(const QString &told)
{
    const QJsonDocument json = QJsonDocument::fromJson(told.toUtf8());
    const QJsonObject object = json.object();
    if (!json.isObject() || object.value(QStringLiteral("document")).toString().isEmpty()
        || object.value(QStringLiteral("secret")).toBool(true))
        m_secretSeen = true;
    return object.value(QStringLiteral("reported")).toBool(false);
}

QString ConsoleSecretRedactor::redacted(const QString &text) const
{
    return m_secretSeen ? redactedWhole(text) : text;
}

QString ConsoleSecretRedactor::redactedWhole(const QString &text)
{
    return text.isEmpty() ? text : QStringLiteral("[REDACTED]");
}
