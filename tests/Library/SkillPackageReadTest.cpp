#include "Library/SkillStore.h"
#include "Library/SkillStoreError.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SkillPackageRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Skill skill;
        skill.metadata.slug = "pkg";
        skill.metadata.name = "pkg";
        skill.body = "top";
        SkillStore::save(skill);
    }

    QString package() const { return SkillStore::skillFolder("pkg"); }

    // The store's error case and message, or "ok:" + the text.
    static QString outcome(const QString &path)
    {
        try {
            return "ok:" + SkillStore::readTextFile("pkg", path);
        } catch (const SkillStoreError &error) {
            return QString("store:%1:%2").arg(int(error.errorCase())).arg(error.description());
        } catch (const FileError &error) {
            return "file:" + error.description();
        }
    }

    tandrel::test::TempLibrary library;
};

} // namespace

TEST_F(SkillPackageRead, RefusesWhatIsNotSmallUtf8TextInsideThePackage)
{
    writeBytes(package() + "/exact.txt", QByteArray(1'000'000, 'a'));
    writeBytes(package() + "/over.txt", QByteArray(1'000'001, 'a'));
    writeBytes(package() + "/nul.txt", QByteArray("ab\0cd", 5));
    writeBytes(package() + "/image.png", QByteArray("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    writeBytes(package() + "/refs/note.md", "héllo");
    writeBytes(package() + "/bom.md", "\xEF\xBB\xBFtext");
    writeBytes(library.tempPath() + "/outside.txt", "secret");
    ASSERT_TRUE(QFile::link(library.tempPath() + "/outside.txt", package() + "/out-link.txt"));
    ASSERT_TRUE(QFile::link(package() + "/refs/note.md", package() + "/in-link.md"));
    ASSERT_TRUE(QFile::link(library.tempPath(), package() + "/out-folder"));

    const QString unsupported = QString("store:%1:").arg(int(SkillStoreError::Case::unsupportedTextFile));
    const QString invalid = QString("store:%1:").arg(int(SkillStoreError::Case::invalidRelativePath));
    EXPECT_EQ(outcome("exact.txt").size(), 3 + 1'000'000);
    EXPECT_EQ(outcome(" over.txt"), unsupported + "'over.txt' is not a readable UTF-8 text file.");
    EXPECT_EQ(outcome("nul.txt"), unsupported + "'nul.txt' is not a readable UTF-8 text file.");
    EXPECT_EQ(outcome("image.png"), unsupported + "'image.png' is not a readable UTF-8 text file.");
    EXPECT_EQ(outcome("refs//note.md"), "ok:héllo");
    EXPECT_EQ(outcome("in-link.md"), "ok:héllo");
    EXPECT_EQ(outcome("bom.md"), QString("ok:") + QChar(0xFEFF) + "text");
    EXPECT_EQ(outcome("out-link.txt"), invalid + "'out-link.txt' is not a valid skill-folder path.");
    EXPECT_EQ(outcome("out-folder/outside.txt"),
        invalid + "'out-folder/outside.txt' is not a valid skill-folder path.");
    EXPECT_EQ(outcome("../pkg/exact.txt"), invalid + "'../pkg/exact.txt' is not a valid skill-folder path.");
    EXPECT_TRUE(outcome("missing.md").startsWith("file:")) << outcome("missing.md").toStdString();
    EXPECT_TRUE(outcome("refs").startsWith("file:")) << outcome("refs").toStdString();
}

TEST_F(SkillPackageRead, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const QString fifo = package() + "/pipe";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(outcome("pipe"),
        QString("store:%1:'pipe' is not a readable UTF-8 text file.")
            .arg(int(SkillStoreError::Case::unsupportedTextFile)));
    EXPECT_LT(timer.elapsed(), 5000);
}
