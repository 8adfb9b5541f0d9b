#include "Platform/X11Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

using Type = X11Text::Type;

struct TextCase
{
    const char *what;
    QByteArray bytes;
    Type type;
    std::optional<QString> expected;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.what;
}

class X11TextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(X11TextTest, ReadsTheTextByThePropertysType)
{
    const TextCase &c = GetParam();
    const std::optional<QString> text = X11Text::decode(c.bytes, c.type);
    EXPECT_EQ(text.value_or(QStringLiteral("(none)")).toStdString(),
        c.expected.value_or(QStringLiteral("(none)")).toStdString());
}

QByteArray bytes(const char *text)
{
    return QByteArray(text);
}

// Bytes as xterm (Xlib) and GTK write WM_NAME in a UTF-8 locale.
INSTANTIATE_TEST_SUITE_P(Table, X11TextTest,
    ::testing::Values(TextCase { "UTF-8",
                          bytes("\xc3\x9c"
                                "berweisung \xe2\x80\x93 Konto"),
                          Type::utf8String, QStringLiteral("Überweisung – Konto") },
        TextCase { "invalid UTF-8 replaced", bytes("Bericht \xff.pdf"), Type::utf8String,
            QStringLiteral("Bericht \uFFFD.pdf") },
        TextCase { "Latin-1 STRING", bytes("Caf\xe9 cr\xe8me"), Type::string, QStringLiteral("Café crème") },
        TextCase { "UTF-8 written as STRING (xdotool)", bytes("Rechnung M\xc3\xbcller"), Type::string,
            QStringLiteral("Rechnung Müller") },
        TextCase {
            "text ends at a NUL", QByteArray("Notes\0Other", 11), Type::string, QStringLiteral("Notes") },
        TextCase { "empty", QByteArray(), Type::utf8String, std::nullopt },
        TextCase { "no text type", bytes("abc"), Type::other, std::nullopt },
        TextCase { "compound: Latin-1 before any escape, JIS X 0208 on the left, ISO 8859-7 and -15",
            bytes("Caf\xe9 \x1b$(BEl5~\x1b(B \x1b-F\xd9\xec\xdd\xe3\xe1 \x1b-b\xa4"), Type::compoundText,
            QStringLiteral("Café 東京 Ωμέγα €") },
        TextCase { "compound: ISO 8859-5, KS C 5601 and JIS X 0208 on the left",
            bytes("\x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \x1b$(C<-?o\x1b(B \x1b$(BCfJ8"), Type::compoundText,
            QStringLiteral("Привет 서울 中文") },
        TextCase { "compound: a double-byte set on the right, JIS X 0201 katakana",
            bytes("\x1b$)A\xd6\xd0 \x1b)I\xb1\xb2"), Type::compoundText, QStringLiteral("中 ｱｲ") },
        TextCase { "compound: UTF-8 segment", bytes("Preis \x1b%G\xe2\x82\xac\x1b%@ 5"), Type::compoundText,
            QStringLiteral("Preis € 5") },
        TextCase { "compound: extended segment naming its encoding",
            bytes("x\x1b%/1\x80\x8dISO-8859-15\x02\xa4y"), Type::compoundText, QStringLiteral("x€y") },
        TextCase { "compound: extended segment spelling a NUL and half a surrogate",
            bytes("x\x1b%/1\x80\x90UTF-7\x02+AAA-+2AA-.y"), Type::compoundText,
            QStringLiteral("x\uFFFD\uFFFD.y") },
        TextCase { "compound: extended segment naming a path", bytes("x\x1b%/1\x80\x8b../../a/b\x02\xa4y"),
            Type::compoundText, QStringLiteral("x\uFFFDy") },
        TextCase { "compound: a set not known here", bytes("a \x1b$(Q!!!!\x1b(B b"), Type::compoundText,
            QStringLiteral("a \uFFFD\uFFFD b") },
        TextCase { "compound: only an escape", bytes("\x1b(B"), Type::compoundText, std::nullopt }));

} // namespace
