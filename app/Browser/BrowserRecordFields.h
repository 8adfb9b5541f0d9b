#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Strict field readers for the browser evidence records: a required field must be
// there with its JSON type; an optional one may be missing or null; anything else
// makes the record undecodable (reported by returning false).
class BrowserRecordFields
{
public:
    explicit BrowserRecordFields(const QJsonObject &object) : m_object(object) { }

    bool ok() const { return m_ok; }

    double requiredDouble(const QString &key);
    qint64 requiredInt(const QString &key);
    QString requiredString(const QString &key);
    std::optional<double> optionalDouble(const QString &key);
    std::optional<qint64> optionalInt(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);
    std::optional<QJsonObject> requiredObject(const QString &key);

private:
    bool absent(const QString &key) const;
    void fail() { m_ok = false; }

    const QJsonObject &m_object;
    bool m_ok = true;
};

namespace BrowserRecordJson {
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<double> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value);
} // namespace BrowserRecordJson
