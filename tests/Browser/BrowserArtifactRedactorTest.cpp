#include "Browser/BrowserArtifactRedactor.h"

#include <gtest/gtest.h>

using namespace BrowserArtifactRedactor;

TEST(BrowserArtifactRedactor, TextRuleMasksInOrderThenCuts)
{
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        { "mail Me@Example.COM now", "mail [REDACTED_EMAIL] now" },
        { "card 4111 1111 1111 1111 ok", "card [REDACTED_CARD] ok" },
        { "token=abc123&x=1", "token=[REDACTED]&x=1" },
        { "Password:'hunter2' rest", "Password=[REDACTED]' rest" },
        { "auth=4111111111111111", "auth=[REDACTED]" },
        { "see https://bob:s3cret@host.example/path", "see https://[REDACTED]@host.example/path" },
        { "Authorization: Bearer abcdef123456", "Authorization: [REDACTED]" },
        { "cookie: sid=42; theme=dark", "cookie: [REDACTED]" },
        { "header bearer abcdefgh12345678", "header bearer [REDACTED]" },
        { "api_key=zzz999", "api_key=[REDACTED]" },
        { "key sk-abcdefghijklmnopqrstuvwxyz012345", "key [REDACTED_KEY]" },
        { "aws AKIAABCDEFGHIJKLMNOP done", "aws [REDACTED_KEY] done" },
        { "plain text", "plain text" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeText(QString::fromUtf8(c.input), 1000), QString::fromUtf8(c.expected)) << c.input;
    EXPECT_EQ(sanitizeText(std::nullopt, 10), std::nullopt);
}

TEST(BrowserArtifactRedactor, HeaderMaskKeepsTheRestOfTheLine)
{
    const struct {
        const char *input;
        const char *expected;
    } cases[] = {
        { "Authorization: Bearer abc https://h/x", "Authorization: [REDACTED] https://h/x" },
        { "authorization: Basic dXNlcjpwYXNz then GET /api", "authorization: [REDACTED] then GET /api" },
        { "Authorization: rawtoken42 next", "Authorization: [REDACTED] next" },
        { "Proxy-Authorization: Negotiate YIIabc== via proxy", "Proxy-Authorization: [REDACTED] via proxy" },
        { R"(Authorization: Digest username="u", realm="r x", nonce="n" sent twice)",
          "Authorization: [REDACTED] sent twice" },
        { "Cookie: sid=42; theme=dark https://h/x failed", "Cookie: [REDACTED] https://h/x failed" },
        { "Set-Cookie: id=7; Path=/; HttpOnly rejected", "Set-Cookie: [REDACTED] rejected" },
        { "x-api-key: k-123 status 403", "x-api-key: [REDACTED] status 403" },
        { "Authorization:\nnext line stays", "Authorization:\nnext line stays" },
        { "Cookie: a=1\nGET /x", "Cookie: [REDACTED]\nGET /x" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeText(QString::fromUtf8(c.input), 1000), QString::fromUtf8(c.expected)) << c.input;
}

TEST(BrowserArtifactRedactor, CutCountsCharactersNotCodeUnits)
{
    const QString flags = QString::fromUtf8("🇫🇷🇩🇪🇮🇹"); // three clusters, twelve UTF-16 units
    EXPECT_EQ(sanitizeText(flags, 2), QString::fromUtf8("🇫🇷🇩🇪"));
    EXPECT_EQ(sanitizeText(QStringLiteral("abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(sanitizeText(QStringLiteral("abc"), 0), QString());
}

TEST(BrowserArtifactRedactor, AddressRuleDropsQueryFragmentAndCredentials)
{
    EXPECT_EQ(sanitizeURL(QStringLiteral("https://example.com/a/b?token=x#frag")),
              QStringLiteral("https://example.com/a/b"));
    EXPECT_EQ(sanitizeURL(QStringLiteral("https://user:pass@example.com:8080/p?q=1")),
              QStringLiteral("https://example.com:8080/p"));
    EXPECT_EQ(sanitizeURL(QString()), QString());
    EXPECT_EQ(sanitizeURL(std::nullopt), std::nullopt);
}

TEST(BrowserArtifactRedactor, PinFieldsAreCappedAndJsonPathSet)
{
    BrowserPin pin;
    pin.title = QString(600, QLatin1Char('t'));
    pin.tagName = QString(150, QLatin1Char('d'));
    pin.computedStyles.insert(QString(150, QLatin1Char('k')), QStringLiteral("mail a@b.io"));
    pin.jsonPath = QStringLiteral("elsewhere");
    const BrowserPin clean = sanitize(pin, QStringLiteral("browser/pins/pin-001.json"));
    EXPECT_EQ(clean.title->size(), 500);
    EXPECT_EQ(clean.tagName->size(), 100);
    EXPECT_EQ(clean.computedStyles.firstKey().size(), 100);
    EXPECT_EQ(clean.computedStyles.first(), QStringLiteral("mail [REDACTED_EMAIL]"));
    EXPECT_EQ(clean.jsonPath, QStringLiteral("browser/pins/pin-001.json"));
}
