#include "Web/ConsoleSecretRedactor.h"

#include <QJsonDocument>
#include <QJsonObject>

void ConsoleSecretRedactor::learn(const QString &told)
{
    const QJsonDocument json = QJsonDocument::fromJson(told.toUtf8());
    const QJsonObject object = json.object();
    if (!json.isObject() || object.value(QStringLiteral("document")).toString().isEmpty()
        || object.value(QStringLiteral("secret")).toBool(true))
        m_secretSeen = true;
}

QString ConsoleSecretRedactor::redacted(const QString &text) const
{
    return m_secretSeen && !text.isEmpty() ? QStringLiteral("[REDACTED]") : text;
}
