#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// One JSON value of a browser message's payload. Every payload member is read
// through these readers, which convert between text and numbers the way the
// extension's loosely typed reports need.
class BrowserJSONValue
{
public:
    BrowserJSONValue() = default;
    explicit BrowserJSONValue(QJsonValue value) : m_value(std::move(value)) { }

    const QJsonValue &json() const { return m_value; }
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }

    // Member as text: strings as they are, numbers in shortest form with ".0" on
    // whole numbers, bools as "true"/"false"; objects, arrays, null give nothing.
    std::optional<QString> string(const QString &key) const;
    // Member as a number: numbers, or text that spells a floating-point literal.
    std::optional<double> number(const QString &key) const;
    // number() truncated toward zero; nothing when not finite or outside 64 bits.
    std::optional<qint64> integer(const QString &key) const;
    // The member when it is itself an object.
    std::optional<BrowserJSONValue> object(const QString &key) const;
    // Every string, number or bool member, converted as string() does.
    QMap<QString, QString> stringDictionary() const;

    bool operator==(const BrowserJSONValue &other) const { return m_value == other.m_value; }

    static QString numberText(double value);

private:
    QJsonValue member(const QString &key) const;
    static std::optional<QString> scalarText(const QJsonValue &value);

    QJsonValue m_value;
};
