#include "Web/ConsoleSecretRedactor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString kRedacted = QStringLiteral("[REDACTED]");

} // namespace

void ConsoleSecretRedactor::learn(const QString &told)
{
    const QJsonDocument json = QJsonDocument::fromJson(told.toUtf8());
    const QJsonObject object = json.object();
    const QString document = object.value(QStringLiteral("document")).toString();
    if (!json.isObject() || document.isEmpty() || object.value(QStringLiteral("overflow")).toBool(true)) {
        m_overflow = true;
        return;
    }
    QStringList values;
    for (const QJsonValue &value : object.value(QStringLiteral("values")).toArray()) {
        if (value.isString() && value.toString().size() >= kShortestValue)
            values << value.toString();
    }
    m_documents.removeAll(document);
    m_documents << document;
    m_values.insert(document, values);
    while (m_documents.size() > kDocumentsKept)
        m_values.remove(m_documents.takeFirst());
}

QString ConsoleSecretRedactor::redacted(const QString &text) const
{
    if (m_overflow)
        return text.isEmpty() ? text : kRedacted;
    QStringList values;
    for (const QStringList &told : m_values)
        values << told;
    // The longest first: a value inside another is not left half shown.
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString &value : values)
        result.replace(value, kRedacted);
    return result;
}
