#include "UI/Skills/ReviewTextFile.h"
#include "UI/Skills/FindingConfidence.h"
#include "UI/Skills/ReviewNotes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

using Kind = ReviewTextFile::Outcome::Kind;

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ReviewTextFileTest, RefusesWhatTheViewerCannotShow)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        Kind expected;
    };
    const Case cases[] = {
        { "exactly the limit", QByteArray(1000000, 'a'), Kind::text },
        { "one byte over", QByteArray(1000001, 'a'), Kind::unsupported },
        { "empty", QByteArray(), Kind::text },
        { "NUL byte", QByteArray("abc\0def", 7), Kind::unsupported },
        { "bad UTF-8", QByteArray("caf\xc3"), Kind::unsupported },
        { "lone continuation", QByteArray("a\x80z"), Kind::unsupported },
        { "good UTF-8", QByteArray("caf\xc3\xa9\n"), Kind::text },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        write(path, c.bytes);
        const auto outcome = ReviewTextFile::read(path);
        EXPECT_EQ(outcome.kind, c.expected);
        if (c.expected == Kind::text) {
            EXPECT_EQ(outcome.text, QString::fromUtf8(c.bytes));
        }
    }
}

TEST(ReviewTextFileTest, AFifoIsRefusedWithoutBlocking)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(ReviewTextFile::read(path).kind, Kind::unsupported);
}

TEST(ReviewTextFileTest, MissingFilesAndFoldersGiveTheSystemsReason)
{
    QTemporaryDir dir;
    const auto missing = ReviewTextFile::read(dir.filePath(QStringLiteral("gone.md")));
    EXPECT_EQ(missing.kind, Kind::readFailed);
    EXPECT_EQ(missing.failureReason, QStringLiteral("No such file or directory"));
    const auto folder = ReviewTextFile::read(dir.path());
    EXPECT_EQ(folder.kind, Kind::readFailed);
    EXPECT_EQ(folder.failureReason, QStringLiteral("Is a directory"));
}

TEST(FindingConfidenceTest, TruncatesAndClamps)
{
    const std::pair<double, QString> cases[] = {
        { 0.82, "82%" },
        { 0.57, "56%" },
        { 0.9, "90%" },
        { 0.0, "0%" },
        { 1.0, "100%" },
        { 7.5, "100%" },
        { -3.0, "0%" },
        { 1e300, "100%" },
        { std::numeric_limits<double>::quiet_NaN(), "0%" },
        { std::numeric_limits<double>::infinity(), "0%" },
        { -std::numeric_limits<double>::infinity(), "0%" },
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(FindingConfidence::text(value), text) << value;
}

TEST(ReviewNotesTest, TrimsEndsOnlyAndDropsBlankNotes)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        { "  looks fine \n", QStringLiteral("looks fine") },
        { "line one\n\nline two\n", QStringLiteral("line one\n\nline two") },
        { " \n\t ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &[draft, expected] : cases)
        EXPECT_EQ(ReviewNotes::normalized(draft), expected) << draft.toStdString();
}

} // namespace
