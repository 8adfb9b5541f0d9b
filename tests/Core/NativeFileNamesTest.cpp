#include "Core/NativeFileNames.h"
#include "Core/Utf8Text.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(NativeFileNames, DisplayEscapesOnlyWhatIsNotUtf8)
{
    const struct
    {
        QByteArray native;
        QString shown;
    } cases[] = {
        { "plain.md", "plain.md" },
        { "d\xfe", "d\\xFE" },
        { "caf\xc3\xa9", QStringLiteral("caf\u00e9") },
        { "caf\xe9.sh", "caf\\xE9.sh" },
        { "\xc0\xaf", "\\xC0\\xAF" }, // an overlong "/"
        { "\xed\xa0\x80", "\\xED\\xA0\\x80" }, // a surrogate
        { "x\xf0\x9f\x98", "x\\xF0\\x9F\\x98" }, // a cut emoji
        { "\xf0\x9f\x98\x80\xff", QStringLiteral("\U0001F600\\xFF") },
        // U+FEFF at the start is part of the name, not a byte order mark.
        { "\xef\xbb\xbfSKILL.md", QStringLiteral("\uFEFFSKILL.md") },
        { "\xef\xbb\xbf\xff", QStringLiteral("\uFEFF\\xFF") },
        { "a\xfe\xef\xbb\xbf", QStringLiteral("a\\xFE\uFEFF") },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NativeFileNames::display(c.native), c.shown) << c.native.toHex().toStdString();
        EXPECT_EQ(NativeFileNames::isUtf8(c.native), !c.shown.contains("\\x"));
        EXPECT_EQ(NativeFileNames::fromDisplay(c.shown), c.native) << c.native.toHex().toStdString();
    }
    EXPECT_EQ(Utf8Text::decode("\xef\xbb\xbfnotes.md"), QStringLiteral("\uFEFFnotes.md"));
    EXPECT_EQ(Utf8Text::decode("d\xfe"), QStringLiteral("d\uFFFD"));
    // A literal "\x41" is no escape: only bytes from 0x80 up are ever escaped.
    EXPECT_EQ(NativeFileNames::fromDisplay("a\\x41"), "a\\x41");
}

TEST(NativeFileNames, ListsEveryNameAsBytes)
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (const QByteArray &name : { QByteArray("a"), QByteArray("d\xfe"), QByteArray(".hidden") }) {
        const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    auto names = NativeFileNames::list(root);
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (QList<QByteArray> { ".hidden", "a", "d\xfe" }));
    EXPECT_FALSE(NativeFileNames::list(root + "/missing"));
    ::unlink((root + "/d\xfe").constData());
}
