#include "Core/RecordFields.h"

#include "Core/TandrelJson.h"

#include <QJsonValue>

#include <cmath>

namespace RecordFields {
namespace {

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

bool missing(RecordFieldFailure *failure, const QString &key)
{
    if (failure)
        *failure = { key, QString() };
    return false;
}

bool wrongType(RecordFieldFailure *failure, const QString &key, const char *expected)
{
    if (failure)
        *failure = { key, QString::fromLatin1(expected) };
    return false;
}

// Each kind of field: the value test and conversion, and its name in a failure.
struct StringField
{
    using Type = QString;
    static constexpr const char *expected = "text";
    static std::optional<QString> convert(const QJsonValue &value)
    {
        return value.isString() ? std::optional(value.toString()) : std::nullopt;
    }
};

struct BoolField
{
    using Type = bool;
    static constexpr const char *expected = "a truth value";
    static std::optional<bool> convert(const QJsonValue &value)
    {
        return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
    }
};

struct DoubleField
{
    using Type = double;
    static constexpr const char *expected = "a number";
    static std::optional<double> convert(const QJsonValue &value)
    {
        return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
    }
};

struct IntegerField
{
    using Type = qint64;
    static constexpr const char *expected = "a whole number";
    static std::optional<qint64> convert(const QJsonValue &value) { return wholeNumber(value); }
};

struct ObjectField
{
    using Type = QJsonObject;
    static constexpr const char *expected = "an object";
    static std::optional<QJsonObject> convert(const QJsonValue &value)
    {
        return value.isObject() ? std::optional(value.toObject()) : std::nullopt;
    }
};

struct ArrayField
{
    using Type = QJsonArray;
    static constexpr const char *expected = "a list";
    static std::optional<QJsonArray> convert(const QJsonValue &value)
    {
        return value.isArray() ? std::optional(value.toArray()) : std::nullopt;
    }
};

struct StringListField
{
    using Type = QStringList;
    static constexpr const char *expected = "a list of texts";
    static std::optional<QStringList> convert(const QJsonValue &value)
    {
        if (!value.isArray())
            return std::nullopt;
        QStringList strings;
        for (const QJsonValue &element : value.toArray()) {
            if (!element.isString())
                return std::nullopt;
            strings << element.toString();
        }
        return strings;
    }
};

struct ObjectListField
{
    using Type = QList<QJsonObject>;
    static constexpr const char *expected = "a list of objects";
    static std::optional<QList<QJsonObject>> convert(const QJsonValue &value)
    {
        if (!value.isArray())
            return std::nullopt;
        QList<QJsonObject> objects;
        for (const QJsonValue &element : value.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            objects << element.toObject();
        }
        return objects;
    }
};

struct StringMapField
{
    using Type = QMap<QString, QString>;
    static constexpr const char *expected = "an object of texts";
    static std::optional<QMap<QString, QString>> convert(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject map = value.toObject();
        QMap<QString, QString> values;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            values.insert(it.key(), it.value().toString());
        }
        return values;
    }
};

struct DateField
{
    using Type = QDateTime;
    static constexpr const char *expected = "a date";
    static std::optional<QDateTime> convert(const QJsonValue &value)
    {
        return value.isString() ? TandrelJson::parseDate(value.toString()) : std::nullopt;
    }
};

template <typename Field> bool fail(const QJsonValue &value, const QString &key, RecordFieldFailure *failure)
{
    // Text that is not a date gets its own wording: the type was right, the form was not.
    if constexpr (std::is_same_v<Field, DateField>) {
        if (value.isString())
            return wrongType(failure, key, "a valid ISO 8601 date");
    }
    return wrongType(failure, key, Field::expected);
}

template <typename Field>
bool readRequired(
    const QJsonObject &object, const QString &key, typename Field::Type &out, RecordFieldFailure *failure)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return missing(failure, key);
    auto converted = Field::convert(value);
    if (!converted)
        return fail<Field>(value, key, failure);
    out = std::move(*converted);
    return true;
}

template <typename Field>
bool readOptional(const QJsonObject &object, const QString &key, std::optional<typename Field::Type> &out,
    RecordFieldFailure *failure)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value)) {
        out.reset();
        return true;
    }
    auto converted = Field::convert(value);
    if (!converted)
        return fail<Field>(value, key, failure);
    out = std::move(converted);
    return true;
}

} // namespace

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number)
        return std::nullopt;
    // Past 2^53 doubles lose digits; Qt keeps large integers exactly, so ask it.
    if (std::fabs(number) >= 9007199254740992.0) {
        const qint64 exact = value.toInteger(0);
        if (static_cast<double>(exact) != number)
            return std::nullopt;
        return exact;
    }
    return static_cast<qint64>(number);
}

bool readString(const QJsonObject &object, const QString &key, QString &out, RecordFieldFailure *failure)
{
    return readRequired<StringField>(object, key, out, failure);
}

bool readOptionalString(
    const QJsonObject &object, const QString &key, std::optional<QString> &out, RecordFieldFailure *failure)
{
    return readOptional<StringField>(object, key, out, failure);
}

bool readBool(const QJsonObject &object, const QString &key, bool &out, RecordFieldFailure *failure)
{
    return readRequired<BoolField>(object, key, out, failure);
}

bool readOptionalBool(
    const QJsonObject &object, const QString &key, std::optional<bool> &out, RecordFieldFailure *failure)
{
    return readOptional<BoolField>(object, key, out, failure);
}

bool readDouble(const QJsonObject &object, const QString &key, double &out, RecordFieldFailure *failure)
{
    return readRequired<DoubleField>(object, key, out, failure);
}

bool readOptionalDouble(
    const QJsonObject &object, const QString &key, std::optional<double> &out, RecordFieldFailure *failure)
{
    return readOptional<DoubleField>(object, key, out, failure);
}

bool readInteger(const QJsonObject &object, const QString &key, qint64 &out, RecordFieldFailure *failure)
{
    return readRequired<IntegerField>(object, key, out, failure);
}

bool readOptionalInteger(
    const QJsonObject &object, const QString &key, std::optional<qint64> &out, RecordFieldFailure *failure)
{
    return readOptional<IntegerField>(object, key, out, failure);
}

bool readDate(const QJsonObject &object, const QString &key, QDateTime &out, RecordFieldFailure *failure)
{
    return readRequired<DateField>(object, key, out, failure);
}

bool readOptionalDate(
    const QJsonObject &object, const QString &key, std::optional<QDateTime> &out, RecordFieldFailure *failure)
{
    return readOptional<DateField>(object, key, out, failure);
}

bool readObject(const QJsonObject &object, const QString &key, QJsonObject &out, RecordFieldFailure *failure)
{
    return readRequired<ObjectField>(object, key, out, failure);
}

bool readOptionalObject(const QJsonObject &object, const QString &key, std::optional<QJsonObject> &out,
    RecordFieldFailure *failure)
{
    return readOptional<ObjectField>(object, key, out, failure);
}

bool readArray(const QJsonObject &object, const QString &key, QJsonArray &out, RecordFieldFailure *failure)
{
    return readRequired<ArrayField>(object, key, out, failure);
}

bool readOptionalArray(const QJsonObject &object, const QString &key, std::optional<QJsonArray> &out,
    RecordFieldFailure *failure)
{
    return readOptional<ArrayField>(object, key, out, failure);
}

bool readObjectList(
    const QJsonObject &object, const QString &key, QList<QJsonObject> &out, RecordFieldFailure *failure)
{
    return readRequired<ObjectListField>(object, key, out, failure);
}

bool readOptionalObjectList(const QJsonObject &object, const QString &key,
    std::optional<QList<QJsonObject>> &out, RecordFieldFailure *failure)
{
    return readOptional<ObjectListField>(object, key, out, failure);
}

bool readObjectElements(
    const QJsonArray &array, const QString &key, QList<QJsonObject> &out, RecordFieldFailure *failure)
{
    auto objects = ObjectListField::convert(array);
    if (!objects)
        return wrongType(failure, key, ObjectListField::expected);
    out = std::move(*objects);
    return true;
}

bool readStringList(
    const QJsonObject &object, const QString &key, QStringList &out, RecordFieldFailure *failure)
{
    return readRequired<StringListField>(object, key, out, failure);
}

bool readOptionalStringList(const QJsonObject &object, const QString &key, std::optional<QStringList> &out,
    RecordFieldFailure *failure)
{
    return readOptional<StringListField>(object, key, out, failure);
}

bool readStringMap(
    const QJsonObject &object, const QString &key, QMap<QString, QString> &out, RecordFieldFailure *failure)
{
    return readRequired<StringMapField>(object, key, out, failure);
}

bool readOptionalStringMap(const QJsonObject &object, const QString &key,
    std::optional<QMap<QString, QString>> &out, RecordFieldFailure *failure)
{
    return readOptional<StringMapField>(object, key, out, failure);
}

void insertOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, static_cast<double>(*value));
}

} // namespace RecordFields
