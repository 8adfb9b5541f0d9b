#include "Support/Capture/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tandrel::test::waitUntil;

// Run only as children of the test below: each leaves its own way.
TEST(SkipFailsUnlessExcusedTest, DISABLED_SkipsByTheMacro)
{
    GTEST_SKIP() << "a tool is missing";
}

TEST(SkipFailsUnlessExcusedTest, DISABLED_SkipsByTheInnerMacro)
{
    GTEST_SKIP_("a tool is missing");
}

TEST(SkipFailsUnlessExcusedTest, DISABLED_Passes)
{
    EXPECT_EQ(1 + 1, 2);
}

// A skip is green to ctest however it is made: the test program fails it unless the
// not-installable table names that very test, and only then does gtest report it skipped.
TEST(SkipFailsUnlessExcusedTest, ASkipFailsItsProgramUnlessTheTableNamesTheTest)
{
    struct Case {
        const char *helper;
        const char *tableRow; // nullptr: the tree's own table
        bool fails;
    };
    const Case cases[] = {
        { "DISABLED_SkipsByTheMacro", nullptr, true },
        { "DISABLED_SkipsByTheInnerMacro", nullptr, true },
        { "DISABLED_SkipsByTheMacro", "SkipFailsUnlessExcusedTest.DISABLED_SkipsByTheMacro\tno such tool here\n", false },
        { "DISABLED_SkipsByTheInnerMacro", "SkipFailsUnlessExcusedTest.DISABLED_SkipsByTheInner\tnot its name\n", true },
        { "DISABLED_SkipsByTheInnerMacro", "SkipFailsUnlessExcusedTest.DISABLED_SkipsByTheInnerMacro  \tspaces\n", true },
        { "DISABLED_Passes", nullptr, false },
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &each : cases) {
        SCOPED_TRACE(std::string(each.helper) + " with " + (each.tableRow ? each.tableRow : "the tree's table"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (each.tableRow) {
            const QString table = folder.filePath(QStringLiteral("not-installable-here.tsv"));
            QFile file(table);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(each.tableRow);
            file.close();
            environment.insert(QStringLiteral("TANDREL_TEST_NOT_INSTALLABLE"), table);
        }
        QProcess run;
        run.setProcessEnvironment(environment);
        // clock: the child ends on its own; its end is the state waited for below
        run.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=SkipFailsUnlessExcusedTest.%1").arg(QLatin1String(each.helper)),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(waitUntil([&] { return run.state() == QProcess::NotRunning; }, 120000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        const QString err = QString::fromUtf8(run.readAllStandardError());
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(run.exitCode() != 0, each.fails) << out.toStdString() << err.toStdString();
        EXPECT_EQ(out.contains(QLatin1String(each.helper) + QStringLiteral(" skipped: a skip fails")), each.fails);
        // ctest reads this line as a skip, whatever the exit code.
        const bool skipped = !each.fails && QByteArray(each.helper).contains("Skips");
        EXPECT_EQ(out.contains(QStringLiteral("[  SKIPPED ]")), skipped) << out.toStdString();
    }
}
