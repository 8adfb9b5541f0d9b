#include "Platform/Redactor.h"

#include <gtest/gtest.h>

namespace {

DesktopApplication app(std::optional<QString> desktopId, std::optional<QString> instance = {},
    std::optional<QString> wmClass = {})
{
    DesktopApplication application;
    application.name = QStringLiteral("Some App");
    application.desktopId = std::move(desktopId);
    application.wmClassInstance = std::move(instance);
    application.wmClassName = std::move(wmClass);
    application.pid = 42;
    return application;
}

FocusedElement element(std::optional<QString> role, bool secure, std::optional<QString> label = {})
{
    return FocusedElement { std::move(role), std::move(label), secure };
}

enum class Bus { on, off };

FocusReading reading(std::optional<DesktopApplication> application,
    std::optional<FocusedElement> focused = std::nullopt, Bus bus = Bus::on)
{
    FocusReading result;
    result.application = std::move(application);
    result.element = std::move(focused);
    result.onAccessibilityBus = bus == Bus::on;
    return result;
}

struct DecisionCase
{
    const char *what;
    FocusReading reading;
    bool redact;
    bool hasAx;
    bool inaccessible = false;
};

class RedactorDecisionTest : public ::testing::TestWithParam<DecisionCase>
{
};

TEST_P(RedactorDecisionTest, DecidesRedactionFromTheFocus)
{
    const auto &c = GetParam();
    const FocusSnapshot snapshot = Redactor::snapshot(c.reading);
    EXPECT_EQ(snapshot.shouldRedactKeys, c.redact) << c.what;
    EXPECT_EQ(snapshot.ax.has_value(), c.hasAx) << c.what;
    EXPECT_EQ(snapshot.applicationInaccessible, c.inaccessible) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, RedactorDecisionTest,
    ::testing::Values(DecisionCase { "password field",
                          reading(app({}), element(QStringLiteral("password text"), true)), true, true },
        DecisionCase { "ordinary field of a listed app",
            reading(app(QStringLiteral("code")), element(QStringLiteral("text"), false)), false, true },
        DecisionCase { "listed app by desktop id, nothing readable", reading(app(QStringLiteral("slack"))),
            true, false },
        DecisionCase { "listed app by WM_CLASS class, nothing readable",
            reading(app({}, QStringLiteral("electron"), QStringLiteral("Code"))), true, false },
        DecisionCase {
            "listed app by Flatpak id", reading(app(QStringLiteral("md.obsidian.Obsidian"))), true, false },
        DecisionCase {
            "listed ids compare case-sensitively", reading(app(QStringLiteral("SLACK"))), false, false },
        DecisionCase {
            "other app, nothing readable", reading(app(QStringLiteral("org.gnome.gedit"))), false, false },
        DecisionCase { "app without any id", reading(app({})), false, false },
        DecisionCase {
            "element without role", reading(app(QStringLiteral("slack")), element({}, false)), false, true },
        DecisionCase { "no application", reading({}, element({}, true)), false, false },
        // Not on the accessibility bus at all: a password field could not be told apart.
        DecisionCase { "other app, not on the bus",
            reading(app(QStringLiteral("org.gnome.gedit")), std::nullopt, Bus::off), true, false, true },
        DecisionCase { "app without any id, not on the bus", reading(app({}), std::nullopt, Bus::off), true,
            false, true },
        DecisionCase { "listed app, not on the bus",
            reading(app(QStringLiteral("slack")), std::nullopt, Bus::off), true, false, true },
        DecisionCase {
            "no application while the bus is off", reading({}, std::nullopt, Bus::off), false, false }));

TEST(RedactorTest, NoApplicationLeavesEveryFieldAbsent)
{
    FocusReading reading;
    reading.window = QStringLiteral("Title");
    reading.url = QStringLiteral("https://example.com/");
    EXPECT_EQ(Redactor::snapshot(reading), FocusSnapshot {});
}

TEST(RedactorTest, SnapshotCarriesAppWindowUrlAndElement)
{
    FocusReading login = reading(app(QStringLiteral("firefox")),
        element(QStringLiteral("password text"), true, QStringLiteral("Password")));
    login.window = QStringLiteral("Login");
    login.url = QStringLiteral("https://example.com/login");
    const FocusSnapshot snapshot = Redactor::snapshot(login);
    EXPECT_EQ(snapshot.app, QStringLiteral("Some App"));
    EXPECT_EQ(snapshot.window, QStringLiteral("Login"));
    EXPECT_EQ(snapshot.url, QStringLiteral("https://example.com/login"));
    ASSERT_TRUE(snapshot.ax);
    EXPECT_EQ(snapshot.ax->label, QStringLiteral("Password"));
    EXPECT_TRUE(snapshot.ax->isSecure);
}

TEST(RedactorTest, LabelFallsThroughOnlyAbsentValues)
{
    const auto n = QStringLiteral("Name"), d = QStringLiteral("Description"),
               p = QStringLiteral("Placeholder");
    EXPECT_EQ(Redactor::label(n, d, p), n);
    EXPECT_EQ(Redactor::label({}, d, p), d);
    EXPECT_EQ(Redactor::label({}, QString(), p), QString());
    EXPECT_EQ(Redactor::label({}, {}, p), p);
    EXPECT_EQ(Redactor::label({}, {}, {}), std::nullopt);
}

TEST(RedactorTest, KeyIsHiddenWhenTheFocusAtThePressOrAtHandlingIsSecure)
{
    FocusSnapshot secure;
    secure.shouldRedactKeys = true;
    const FocusSnapshot open;

    CapturedInput typedIntoPassword = CapturedInput::key(QStringLiteral("A"));
    typedIntoPassword.focusAtEvent = secure;
    // Handled after the focus already moved on: still hidden.
    EXPECT_EQ(Redactor::loggedKeyName(typedIntoPassword, open), Redactor::marker);

    CapturedInput readBeforeFocusReport = CapturedInput::key(QStringLiteral("B"));
    readBeforeFocusReport.focusAtEvent = open;
    EXPECT_EQ(Redactor::loggedKeyName(readBeforeFocusReport, secure), Redactor::marker);

    const CapturedInput noFocusAtEvent = CapturedInput::key(QStringLiteral("C"));
    EXPECT_EQ(Redactor::loggedKeyName(noFocusAtEvent, secure), Redactor::marker);
    EXPECT_EQ(Redactor::loggedKeyName(noFocusAtEvent, open), QStringLiteral("C"));
    EXPECT_EQ(Redactor::loggedKeyName(readBeforeFocusReport, open), QStringLiteral("B"));
}

// The application of the active window has process 42 (see app()).
CapturedInput keyTo(qint64 focusProcess, bool grabbed = false)
{
    CapturedInput input = CapturedInput::key(QStringLiteral("Z"));
    input.targetProcess = focusProcess;
    input.keyboardGrabbed = grabbed;
    return input;
}

struct KeyCase
{
    const char *what;
    FocusReading reading;
    CapturedInput key;
    std::optional<KeyRedactionReason> reason; // absent: logged by name
    bool keepsElement;
};

class RedactorKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

// A key keeps its name only when its receiving element is known, belongs to
// the application holding the input focus and is not secret.
TEST_P(RedactorKeyTest, KeysFailClosed)
{
    const KeyCase &c = GetParam();
    const FocusSnapshot stamp = Redactor::snapshotForKey(c.reading, c.key);
    EXPECT_EQ(stamp.shouldRedactKeys, c.reason.has_value()) << c.what;
    EXPECT_EQ(stamp.redactionReason, c.reason) << c.what;
    EXPECT_EQ(stamp.ax.has_value(), c.keepsElement) << c.what;
    CapturedInput stamped = c.key;
    stamped.focusAtEvent = stamp;
    EXPECT_EQ(
        Redactor::loggedKeyName(stamped, FocusSnapshot {}), c.reason ? Redactor::marker : QStringLiteral("Z"))
        << c.what;
    EXPECT_EQ(Redactor::redactionReason(stamped, FocusSnapshot {}), c.reason) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, RedactorKeyTest,
    ::testing::Values(
        KeyCase { "ordinary field of the focused application",
            reading(app({}), element(QStringLiteral("text"), false)), keyTo(42), std::nullopt, true },
        KeyCase { "another client holds a keyboard grab",
            reading(app({}), element(QStringLiteral("text"), false)), keyTo(42, true),
            KeyRedactionReason::keyboardGrab, false },
        KeyCase { "a grab over a password field",
            reading(app({}), element(QStringLiteral("password text"), true)), keyTo(42, true),
            KeyRedactionReason::keyboardGrab, false },
        KeyCase { "password field", reading(app({}), element(QStringLiteral("password text"), true)),
            keyTo(42), KeyRedactionReason::secureField, true },
        KeyCase { "application off the accessibility bus", reading(app({}), std::nullopt, Bus::off),
            keyTo(42), KeyRedactionReason::noAccessibility, false },
        KeyCase { "on the bus but no focused element", reading(app({})), keyTo(42),
            KeyRedactionReason::unknownFocus, false },
        KeyCase { "no active window (the bare desktop)", reading({}), keyTo(0),
            KeyRedactionReason::unknownFocus, false },
        KeyCase { "the input focus is in another process",
            reading(app({}), element(QStringLiteral("text"), false)), keyTo(77),
            KeyRedactionReason::unknownFocus, false },
        KeyCase { "the input focus belongs to no known process",
            reading(app({}), element(QStringLiteral("text"), false)), keyTo(0),
            KeyRedactionReason::unknownFocus, false }));

struct ReasonCase
{
    const char *what;
    std::optional<KeyRedactionReason> atEvent; // absent: not hidden
    std::optional<KeyRedactionReason> atHandling;
    std::optional<KeyRedactionReason> expected;
};

FocusSnapshot hiddenFor(std::optional<KeyRedactionReason> reason)
{
    FocusSnapshot snapshot;
    snapshot.shouldRedactKeys = reason.has_value();
    snapshot.redactionReason = reason;
    return snapshot;
}

class RedactorReasonTest : public ::testing::TestWithParam<ReasonCase>
{
};

TEST_P(RedactorReasonTest, TheWeightierReasonOfBothMomentsIsRecorded)
{
    const ReasonCase &c = GetParam();
    CapturedInput input = CapturedInput::key(QStringLiteral("A"));
    input.focusAtEvent = hiddenFor(c.atEvent);
    EXPECT_EQ(Redactor::redactionReason(input, hiddenFor(c.atHandling)), c.expected) << c.what;
    const FocusSnapshot combined = Redactor::stricter(hiddenFor(c.atEvent), hiddenFor(c.atHandling));
    EXPECT_EQ(combined.shouldRedactKeys, c.expected.has_value()) << c.what;
    EXPECT_EQ(combined.redactionReason, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, RedactorReasonTest,
    ::testing::Values(ReasonCase { "neither hides", std::nullopt, std::nullopt, std::nullopt },
        ReasonCase { "only at the press", KeyRedactionReason::noAccessibility, std::nullopt,
            KeyRedactionReason::noAccessibility },
        ReasonCase { "only at handling", std::nullopt, KeyRedactionReason::secureField,
            KeyRedactionReason::secureField },
        ReasonCase { "a secret field outweighs an unknown one", KeyRedactionReason::unknownFocus,
            KeyRedactionReason::secureField, KeyRedactionReason::secureField },
        ReasonCase { "a grab outweighs a secret field", KeyRedactionReason::secureField,
            KeyRedactionReason::keyboardGrab, KeyRedactionReason::keyboardGrab },
        ReasonCase { "no accessibility outweighs an unknown field", KeyRedactionReason::noAccessibility,
            KeyRedactionReason::unknownFocus, KeyRedactionReason::noAccessibility }));

TEST(RedactorTest, AHiddenKeyWithoutAKnownReasonIsSecretWhenASecureFieldWasSeen)
{
    FocusSnapshot secure;
    secure.shouldRedactKeys = true;
    secure.ax = FocusedElement { QStringLiteral("password text"), {}, true };
    CapturedInput input = CapturedInput::key(QStringLiteral("A"));
    input.focusAtEvent = FocusSnapshot {};
    EXPECT_EQ(Redactor::redactionReason(input, secure), KeyRedactionReason::secureField);
    // Hidden for a reason nobody gave: no reason is recorded, which readers
    // take for sensitive input.
    FocusSnapshot unexplained;
    unexplained.shouldRedactKeys = true;
    EXPECT_EQ(Redactor::redactionReason(input, unexplained), std::nullopt);
    EXPECT_EQ(Redactor::loggedKeyName(input, unexplained), Redactor::marker);
}

} // namespace
