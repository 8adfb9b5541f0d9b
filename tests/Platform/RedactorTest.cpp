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

} // namespace
