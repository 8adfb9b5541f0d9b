#include "Core/RecordFields.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace RecordFields;

// One read of the key "k" from an object that holds the case's value there
// (or nothing, when the value is undefined).
using FieldRead = std::function<bool(const QJsonObject &, RecordFieldFailure *)>;

template <typename T, typename Read> FieldRead reading(Read read)
{
    return [read](const QJsonObject &object, RecordFieldFailure *failure) {
        T out {};
        return read(object, QStringLiteral("k"), out, failure);
    };
}

struct FieldCase
{
    const char *label;
    FieldRead read;
    QJsonValue value;
    // Empty when the read succeeds; else what is expected ("" = missing).
    std::optional<QString> failsExpecting;
};

const QJsonValue absent(QJsonValue::Undefined);
const QJsonValue null(QJsonValue::Null);
const QString missingKey;

TEST(RecordFields, EachReaderAcceptsItsTypeAndNamesTheKeyWhenItFails)
{
    const auto string = reading<QString>(readString);
    const auto optionalString = reading<std::optional<QString>>(readOptionalString);
    const auto boolean = reading<bool>(readBool);
    const auto number = reading<double>(readDouble);
    const auto optionalNumber = reading<std::optional<double>>(readOptionalDouble);
    const auto integer = reading<qint64>(readInteger);
    const auto optionalInteger = reading<std::optional<qint64>>(readOptionalInteger);
    const auto date = reading<QDateTime>(readDate);
    const auto object = reading<QJsonObject>(readObject);
    const auto optionalObject = reading<std::optional<QJsonObject>>(readOptionalObject);
    const auto array = reading<QJsonArray>(readArray);
    const auto objectList = reading<QList<QJsonObject>>(readObjectList);
    const auto optionalObjectList = reading<std::optional<QList<QJsonObject>>>(readOptionalObjectList);
    const auto stringList = reading<QStringList>(readStringList);
    const auto optionalStringList = reading<std::optional<QStringList>>(readOptionalStringList);
    const auto stringMap = reading<QMap<QString, QString>>(readStringMap);

    const QList<FieldCase> cases {
        { "string", string, QStringLiteral("a"), std::nullopt },
        { "empty string", string, QString(), std::nullopt },
        { "string missing", string, absent, missingKey },
        { "string null", string, null, missingKey },
        { "string as number", string, 3, QStringLiteral("text") },
        { "optional string missing", optionalString, absent, std::nullopt },
        { "optional string null", optionalString, null, std::nullopt },
        { "optional string as bool", optionalString, true, QStringLiteral("text") },
        { "bool", boolean, false, std::nullopt },
        { "bool as text", boolean, QStringLiteral("yes"), QStringLiteral("a truth value") },
        { "bool as number", boolean, 1, QStringLiteral("a truth value") },
        { "number", number, 1.5, std::nullopt },
        { "number as text", number, QStringLiteral("1.5"), QStringLiteral("a number") },
        { "optional number null", optionalNumber, null, std::nullopt },
        { "optional number as text", optionalNumber, QStringLiteral("12"), QStringLiteral("a number") },
        { "integer", integer, 42, std::nullopt },
        { "negative integer", integer, -7, std::nullopt },
        { "integer with a fraction", integer, 1.5, QStringLiteral("a whole number") },
        { "integer as text", integer, QStringLiteral("4"), QStringLiteral("a whole number") },
        { "integer past 2^63", integer, 1e19, QStringLiteral("a whole number") },
        { "optional integer missing", optionalInteger, absent, std::nullopt },
        { "optional integer with a fraction", optionalInteger, 0.25, QStringLiteral("a whole number") },
        { "date", date, QStringLiteral("2025-03-01T14:05:09Z"), std::nullopt },
        { "date with a fraction", date, QStringLiteral("2025-03-01T14:05:09.5Z"),
            QStringLiteral("a valid ISO 8601 date") },
        { "date as number", date, 1700000000, QStringLiteral("a date") },
        { "date missing", date, absent, missingKey },
        { "object", object, QJsonObject { { "a", 1 } }, std::nullopt },
        { "object as list", object, QJsonArray {}, QStringLiteral("an object") },
        { "optional object null", optionalObject, null, std::nullopt },
        { "optional object as text", optionalObject, QStringLiteral("{}"), QStringLiteral("an object") },
        { "list", array, QJsonArray { 1, "a" }, std::nullopt },
        { "list as object", array, QJsonObject {}, QStringLiteral("a list") },
        { "list of objects", objectList, QJsonArray { QJsonObject {} }, std::nullopt },
        { "list of objects holding a number", objectList, QJsonArray { QJsonObject {}, 1 },
            QStringLiteral("a list of objects") },
        { "optional list of objects missing", optionalObjectList, absent, std::nullopt },
        { "list of texts", stringList, QJsonArray { "a", "b" }, std::nullopt },
        { "list of texts holding null", stringList, QJsonArray { "a", QJsonValue::Null },
            QStringLiteral("a list of texts") },
        { "list of texts missing", stringList, absent, missingKey },
        { "optional list of texts as text", optionalStringList, QStringLiteral("a"),
            QStringLiteral("a list of texts") },
        { "map of texts", stringMap, QJsonObject { { "color", "red" } }, std::nullopt },
        { "map of texts holding a number", stringMap, QJsonObject { { "width", 3 } },
            QStringLiteral("an object of texts") },
    };

    for (const FieldCase &field : cases) {
        QJsonObject holder;
        if (!field.value.isUndefined())
            holder.insert(QStringLiteral("k"), field.value);
        RecordFieldFailure failure { QStringLiteral("untouched"), QStringLiteral("untouched") };
        const bool read = field.read(holder, &failure);
        EXPECT_EQ(read, !field.failsExpecting) << field.label;
        // The read without a failure record agrees.
        EXPECT_EQ(field.read(holder, nullptr), read) << field.label;
        if (!field.failsExpecting)
            continue;
        EXPECT_EQ(failure.key, QStringLiteral("k")) << field.label;
        EXPECT_EQ(failure.expected, *field.failsExpecting) << field.label;
    }
}

TEST(RecordFields, ReadValuesAndFailureMessages)
{
    const QJsonObject object { { "count", 9007199254740993LL }, { "tags", QJsonArray { "x", "y" } },
        { "when", "2025-03-01T14:05:09Z" }, { "note", QJsonValue::Null } };

    qint64 count = 0;
    ASSERT_TRUE(readInteger(object, QStringLiteral("count"), count));
    EXPECT_EQ(count, 9007199254740993LL);

    std::optional<QStringList> tags;
    ASSERT_TRUE(readOptionalStringList(object, QStringLiteral("tags"), tags));
    EXPECT_EQ(tags, QStringList({ "x", "y" }));

    QDateTime when;
    ASSERT_TRUE(readDate(object, QStringLiteral("when"), when));
    EXPECT_EQ(when, QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC));

    std::optional<QString> note = QStringLiteral("stale");
    ASSERT_TRUE(readOptionalString(object, QStringLiteral("note"), note));
    EXPECT_FALSE(note);

    RecordFieldFailure failure;
    QString title;
    EXPECT_FALSE(readString(object, QStringLiteral("title"), title, &failure));
    EXPECT_EQ(
        failure.message(), QStringLiteral("The data couldn't be read because the key \"title\" is missing."));
    bool flag = false;
    EXPECT_FALSE(readBool(object, QStringLiteral("when"), flag, &failure));
    EXPECT_EQ(failure.message(),
        QStringLiteral("The data couldn't be read because \"when\" is not a truth value."));

    QList<QJsonObject> elements;
    EXPECT_FALSE(readObjectElements(
        QJsonArray { QJsonObject {}, "x" }, QStringLiteral("segments"), elements, &failure));
    EXPECT_EQ(failure.message(),
        QStringLiteral("The data couldn't be read because \"segments\" is not a list of objects."));
    EXPECT_TRUE(
        readObjectElements(QJsonArray { QJsonObject { { "a", 1 } } }, QStringLiteral("segments"), elements));
    EXPECT_EQ(elements.size(), 1);
}

} // namespace
