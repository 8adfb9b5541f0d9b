#include "Library/KeyRedactionReason.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

Event keyEvent()
{
    Event event;
    event.ts = 1740837900.5;
    event.kind = Event::Kind::key;
    event.app = QStringLiteral("XTerm");
    event.key = QStringLiteral("[REDACTED]");
    return event;
}

// The reason travels in the line's meta: the strict reader keeps it, and a
// reader that knows nothing of it still reads the key as hidden.
TEST(KeyRedactionReasonTest, EveryReasonSurvivesTheLogLine)
{
    for (const auto reason : { KeyRedactionReason::secureField, KeyRedactionReason::noAccessibility,
             KeyRedactionReason::unknownFocus, KeyRedactionReason::keyboardGrab }) {
        Event event = keyEvent();
        event.meta = QMap<QString, QString> { { QStringLiteral("other"), QStringLiteral("kept") } };
        KeyRedactionReasons::record(event, reason);
        const QByteArray line = event.encodeLine();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(object.value("key").toString(), QStringLiteral("[REDACTED]"));
        EXPECT_EQ(object.value("meta").toObject().value("redaction").toString(),
            KeyRedactionReasons::rawValue(reason));
        const auto read = Event::fromJson(object);
        ASSERT_TRUE(read) << line.toStdString();
        EXPECT_EQ(KeyRedactionReasons::of(*read), reason) << line.toStdString();
        EXPECT_EQ(read->meta->value(QStringLiteral("other")), QStringLiteral("kept"));
    }
}

TEST(KeyRedactionReasonTest, OlderAndForeignLinesHaveNoReason)
{
    const QByteArray older = R"({"app":"XTerm","key":"[REDACTED]","kind":"key","ts":1740837900.5})";
    const auto read = Event::fromJson(QJsonDocument::fromJson(older).object());
    ASSERT_TRUE(read);
    EXPECT_EQ(KeyRedactionReasons::of(*read), std::nullopt);

    Event unknown = keyEvent();
    unknown.meta = QMap<QString, QString> { { QStringLiteral("redaction"), QStringLiteral("moonPhase") } };
    EXPECT_EQ(KeyRedactionReasons::of(unknown), std::nullopt);

    // Only key events carry a reason.
    Event click = keyEvent();
    click.kind = Event::Kind::click;
    KeyRedactionReasons::record(click, KeyRedactionReason::keyboardGrab);
    EXPECT_EQ(KeyRedactionReasons::of(click), std::nullopt);
}

} // namespace
