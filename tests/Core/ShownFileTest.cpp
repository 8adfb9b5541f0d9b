#include "Core/ShownFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ShownFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        write("plain.txt", "text");
        write("bom.txt", "\xEF\xBB\xBFwith mark");
        write("latin1.txt", "caf\xE9");
        write("big.txt", QByteArray(2048, 'x'));
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path("shot.png"), "PNG"));
        QDir().mkpath(path("folder"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
        QImage elsewhereImage(8, 8, QImage::Format_RGB32);
        elsewhereImage.fill(Qt::blue);
        ASSERT_TRUE(elsewhereImage.save(outside.filePath("elsewhere.png"), "PNG"));
        ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.png"), path("link.png")));
    }
    QString path(const QString &name) const { return folder.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir folder;
    QTemporaryDir outside;
};

} // namespace

// Only a regular file named directly is read; a FIFO is refused at once
// (never waited on), a link is refused even when it leads to a good file.
TEST_F(ShownFileTest, OnlyRegularFilesAreRead)
{
    using ShownFile::Failure;
    struct Case
    {
        const char *name;
        std::optional<QString> text;
        Failure failure;
    };
    const QList<Case> cases {
        { "plain.txt", QStringLiteral("text"), Failure::missing },
        { "bom.txt", QStringLiteral("with mark"), Failure::missing },
        { "latin1.txt", std::nullopt, Failure::notUtf8 },
        { "big.txt", std::nullopt, Failure::unreadable },
        { "absent.txt", std::nullopt, Failure::missing },
        { "folder", std::nullopt, Failure::notRegular },
        { "pipe.png", std::nullopt, Failure::notRegular },
        { "link.png", std::nullopt, Failure::notRegular },
    };
    for (const Case &c : cases) {
        QElapsedTimer timer;
        timer.start();
        const ShownFile::Text read = ShownFile::readUtf8(path(c.name), 1024);
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
        if (!c.text) {
            EXPECT_EQ(read.failure, c.failure) << c.name;
        }
    }
    EXPECT_EQ(ShownFile::image(path("shot.png")).size(), QSize(30, 20));
    EXPECT_EQ(ShownFile::image(path("shot.png"), QSize(15, 10)).size(), QSize(15, 10));
    EXPECT_TRUE(ShownFile::image(path("pipe.png")).isNull());
    EXPECT_TRUE(ShownFile::image(path("link.png")).isNull());
    EXPECT_TRUE(ShownFile::image(path("plain.txt")).isNull());
}

TEST_F(ShownFileTest, ListingKeepsRegularFilesOnly)
{
    const auto png = [](const QString &name) { return name.endsWith(QLatin1String(".png")); };
    write(".hidden.png", "x");
    EXPECT_EQ(ShownFile::regularFiles(folder.path(), png), QStringList { "shot.png" });
    EXPECT_EQ(ShownFile::regularFiles(folder.path(), nullptr),
        (QStringList { "big.txt", "bom.txt", "latin1.txt", "plain.txt", "shot.png" }));
    // A folder reached through a link is not listed at all.
    ASSERT_TRUE(QFile::link(folder.path(), outside.filePath("linked")));
    EXPECT_EQ(ShownFile::regularFiles(outside.filePath("linked"), png), QStringList());
    EXPECT_EQ(ShownFile::regularFiles(path("absent"), png), QStringList());
}
