#include "Platform/X11ActiveAppObserver.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using tandrel::test::waitUntil;

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

QString windowOfClass(const QString &instance)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), { "search", "--classname", instance });
    if (!search.waitForFinished(10000))
        return QString();
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
}

// Two applications with desktop files of their own (xmessage under the
// instance names "alpha" and "beta").
class TwoApplications : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataHome.isValid());
        QDir(dataHome.path()).mkpath(QStringLiteral("applications"));
        writeDesktopFile("alpha", "[Desktop Entry]\nType=Application\nName=Alpha Notes\nExec=alpha %F\n");
        writeDesktopFile("com.example.Beta",
            "[Desktop Entry]\nType=Application\nName=Beta Sheets\nStartupWMClass=beta\nExec=beta\n");
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        alphaWindow = startWindow(alpha, "alpha", "+40+40");
        betaWindow = startWindow(beta, "beta", "+500+40");
        ASSERT_FALSE(alphaWindow.isEmpty());
        ASSERT_FALSE(betaWindow.isEmpty());
    }

    void TearDown() override
    {
        for (QProcess *process : { &alpha, &beta }) {
            tandrel::test::endProcess(*process);
        }
        qunsetenv("XDG_DATA_HOME");
    }

    void writeDesktopFile(const char *id, const char *contents)
    {
        QFile file(dataHome.filePath(QStringLiteral("applications/%1.desktop").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QString startWindow(QProcess &process, const char *name, const char *geometry)
    {
        process.start(QStringLiteral("xmessage"), { "-name", name, "-geometry", geometry, name });
        if (!process.waitForStarted(10000))
            return {};
        QString window;
        // an empty name is the caller's failure, with the class named.
        if (!waitUntil([&] { return !(window = windowOfClass(QString::fromLatin1(name))).isEmpty(); }))
            return {};
        return window;
    }

    QTemporaryDir dataHome;
    QProcess alpha, beta;
    QString alphaWindow, betaWindow;
};

TEST_F(TwoApplications, SwitchingWindowsReportsEachApplicationWithNameAndDesktopId)
{
    X11ActiveAppObserver observer;
    std::vector<ActivatedApplication> reports;
    QObject::connect(&observer, &ActiveAppObserver::applicationActivated, &observer,
        [&](const ActivatedApplication &application) { reports.push_back(application); });
    xdotool({ "windowactivate", "--sync", alphaWindow });
    ASSERT_TRUE(
        waitUntil([&] { return observer.frontmostApplication().name == QStringLiteral("Alpha Notes"); }));
    observer.start();
    ASSERT_EQ(observer.unavailableReason(), QString());

    xdotool({ "windowactivate", "--sync", betaWindow });
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.back().name, QStringLiteral("Beta Sheets"));
    EXPECT_EQ(reports.back().desktopId, QStringLiteral("com.example.Beta"));

    xdotool({ "windowactivate", "--sync", alphaWindow });
    ASSERT_TRUE(waitUntil([&] { return reports.back().name == QStringLiteral("Alpha Notes"); }));
    EXPECT_EQ(reports.back().desktopId, QStringLiteral("alpha"));
    // The window manager's transient "no window" between the two is not reported.
    for (const auto &report : reports)
        EXPECT_TRUE(report.name.has_value());
    EXPECT_EQ(observer.frontmostApplication().desktopId, QStringLiteral("alpha"));

    observer.stop();
    const size_t seen = reports.size();
    xdotool({ "windowactivate", "--sync", betaWindow });
    EXPECT_TRUE(tandrel::test::stillTrueAfter(500, [&] { return reports.size() == seen; }))
        << "reported after stop";
    observer.stop();
}

TEST(X11ActiveAppObserverX11Test, WithoutADisplayNothingIsObservedAndTheReasonIsGiven)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    X11ActiveAppObserver observer;
    observer.start();
    const ActivatedApplication front = observer.frontmostApplication();
    observer.stop();
    qputenv("DISPLAY", display);
    EXPECT_EQ(front, ActivatedApplication {});
    EXPECT_TRUE(observer.unavailableReason().contains(QStringLiteral("X11 display")));
}

} // namespace
