#include "Browser/BrowserCompanionService.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "Support/TempSettings.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"
#include "UI/Companion/WebCompanionWindow.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using tandrel::test::waitUntil;

// The companion's screens on a real X server, saved as pictures to look at.
class CompanionScreensX11Test : public tandrel::test::CoordinatorFixture
{
protected:
    tandrel::test::TempSettings settings;
    QTemporaryDir home;
    QTemporaryDir pages;
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR);

    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QDir().mkpath(home.filePath(".config/google-chrome"));
        QDir().mkpath(home.filePath(".config/chromium"));
    }
};

TEST_F(CompanionScreensX11Test, PopoverWithDiagnosisInstalledSheetAndWebCompanion)
{
    QTemporaryDir run(QStringLiteral("/tmp/tdl-XXXXXX"));
    BrowserCompanionService service(run.filePath(QStringLiteral("run/browser-companion.sock")));
    service.start();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tandrel"));
    QToolBar *toolbar = window.addToolBar(QStringLiteral("Main"));
    auto *button = new BrowserCompanionStatusButton(service);
    toolbar->addWidget(button);
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));

    button->click();
    BrowserCompanionStatusPopover *popover = button->popover();
    ASSERT_TRUE(popover);
    QTest::mouseClick(popover->diagnoseButton(), Qt::LeftButton);
    ASSERT_TRUE(popover->diagnostics());
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(popover->isVisible());
    ASSERT_TRUE(popover->grab().toImage().save(folder + "/companion-popover.png"));
    popover->close();

    const QString host = folder + QStringLiteral("/bin/tandrel-native-host");
    ASSERT_TRUE(QFile::exists(host));
    BrowserCompanionInstallSheet sheet(&window, [host] { return std::optional<QString>(host); });
    sheet.show();
    QTest::mouseClick(sheet.primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet.status().kind == BrowserCompanionInstallStatus::Kind::ok; }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    ASSERT_TRUE(sheet.grab().toImage().save(folder + "/companion-install-sheet.png"));
    sheet.accept();

    const QString page = pages.filePath(QStringLiteral("checkout.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><head><title>Checkout</title></head><body style='font-family:sans-serif;margin:40px'>"
               "<h1>Checkout</h1><p>Card holder</p><input value='Ada Lovelace'>"
               "<p>Password</p><input type=password value='secret'>"
               "<p><button style='background:#2e7d32;color:white;padding:8px 20px'>Pay "
               "now</button></p></body></html>");
    file.close();
    WebCompanionController controller(coordinator.get());
    WebCompanionWindow web(controller);
    web.resize(1000, 640);
    web.show();
    web.addressField()->setText(QUrl::fromLocalFile(page).toString());
    QTest::keyClick(web.addressField(), Qt::Key_Return);
    ASSERT_TRUE(
        waitUntil([&] { return web.windowTitle() == QStringLiteral("Checkout — Web Companion"); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 30000));
    EXPECT_EQ(web.reloadAction()->text(), QStringLiteral("Reload"));
    controller.setPrivacyMask(true);
    web.pinAction()->trigger();
    EXPECT_TRUE(controller.isPinningMode());
    EXPECT_TRUE(web.pinAction()->isChecked());
    EXPECT_EQ(web.addressField()->text(), QUrl::fromLocalFile(page).toString());
    // Secret fields are blurred while the mask is on.
    // Each answer lands in its own shared record: one that comes late never
    // writes into a call that has returned.
    const auto ask = [&](const QString &script) -> std::optional<QVariant> {
        auto answer = std::make_shared<std::optional<QVariant>>();
        controller.webView()->page()->runJavaScript(
            script, QWebEngineScript::MainWorld, [answer](const QVariant &value) { *answer = value; });
        if (!waitUntil([&] { return answer->has_value(); }, 5000))
            return std::nullopt;
        return *answer;
    };
    QString filter;
    ASSERT_TRUE(waitUntil(
        [&] {
            filter = ask(
                QStringLiteral("getComputedStyle(document.querySelector('input[type=password]')).filter"))
                         .value_or(QVariant())
                         .toString();
            return filter == QStringLiteral("blur(6px)");
        },
        30000))
        << filter.toStdString();
    controller.webView()->resize(controller.webView()->width(), controller.webView()->height() - 1);
    // The page is drawn by the GPU process, which says nothing when done: the
    // X server's picture is looked at until the heading is drawn sharp and the
    // secret field holds no sharp dot.
    const auto rectOf = [&](const QString &selector) {
        const QVariantList box = ask(QStringLiteral("(r => [r.x, r.y, r.width, r.height])("
                                                    "document.querySelector('%1').getBoundingClientRect())")
                                         .arg(selector))
                                     .value_or(QVariant())
                                     .toList();
        if (box.size() != 4)
            return QRect();
        const QPoint at
            = web.mapFromGlobal(controller.webView()->mapToGlobal(QPoint(box[0].toInt(), box[1].toInt())));
        return QRect(at, QSize(box[2].toInt(), box[3].toInt()));
    };
    const QRect heading = rectOf(QStringLiteral("h1"));
    const QRect secret = rectOf(QStringLiteral("input[type=password]")).adjusted(4, 4, -4, -4);
    ASSERT_FALSE(heading.isEmpty() || secret.isEmpty());
    const auto darkIn = [](const QImage &image, const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 80)
                    return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shown = web.screen()->grabWindow(web.winId()).toImage();
            return darkIn(shown, heading) && !darkIn(shown, secret);
        },
        30000))
        << "the page never showed with its secret field blurred";
    ASSERT_TRUE(web.screen()->grabWindow(web.winId()).toImage().save(folder + "/companion-web.png"));
}

} // namespace
