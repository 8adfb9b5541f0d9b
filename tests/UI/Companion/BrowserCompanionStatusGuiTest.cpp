#include "Browser/BrowserCompanionService.h"
#include "Browser/ChromeNativeHostInstaller.h"
#include "Browser/CompanionFrameClient.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempSettings.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Companion/BrowserCompanionStatusButton.h"
#include "UI/Companion/BrowserCompanionStatusLook.h"
#include "UI/Companion/BrowserCompanionStatusPopover.h"
#include "UI/Companion/StatusColors.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using tandrel::test::waitUntil;
using State = BrowserCompanionConnectionState;
using Tone = LibraryStyle::Tone;

struct LookCase
{
    const char *name;
    State state;
    BrowserCompanionStatusLook look;
};

class StatusLookTable : public ::testing::TestWithParam<LookCase>
{
};

TEST_P(StatusLookTable, StateToTitleSymbolColourHelpWordAndDetail)
{
    const BrowserCompanionStatusLook actual = BrowserCompanionStatusLook::of(GetParam().state);
    const BrowserCompanionStatusLook &expected = GetParam().look;
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.symbolName, expected.symbolName);
    EXPECT_EQ(actual.tone, expected.tone);
    EXPECT_EQ(actual.help, expected.help);
    EXPECT_EQ(actual.dotColor, expected.dotColor);
    EXPECT_EQ(actual.statusWord, expected.statusWord);
    EXPECT_EQ(actual.detail, expected.detail);
}

const QString kConnected = QStringLiteral("Browser \u25CF");
const QString kGenericHelp = QStringLiteral("Browser Companion is connected to a Chrome extension.");

INSTANTIATE_TEST_SUITE_P(States, StatusLookTable,
    ::testing::Values(
        LookCase { "connectedLabelled", State::connected(QStringLiteral("Shop")),
            { kConnected, "globe.americas.fill", Tone::green, "Browser Companion connected: Shop",
                StatusColors::green(), "Connected", QStringLiteral("Shop") } },
        LookCase { "connectedEmptyLabel", State::connected(QString()),
            { kConnected, "globe.americas.fill", Tone::green, kGenericHelp, StatusColors::green(),
                "Connected", QString() } },
        LookCase { "connectedNoLabel", State::connected(),
            { kConnected, "globe.americas.fill", Tone::green, kGenericHelp, StatusColors::green(),
                "Connected", std::nullopt } },
        LookCase { "failed", State::failed(QStringLiteral("bind: Address in use")),
            { "Browser !", "globe.badge.chevron.backward", Tone::red,
                "Browser Companion error: bind: Address in use", StatusColors::red(), "Error",
                QStringLiteral("bind: Address in use") } },
        LookCase { "stopped", State::stopped(),
            { "Browser", "globe.badge.chevron.backward", Tone::secondary, "Browser Companion is not running.",
                StatusColors::gray(), "Stopped", std::nullopt } },
        LookCase { "listening", State::listening(),
            { "Browser", "globe", Tone::secondary,
                "Browser Companion is waiting for a Chrome extension to connect.", StatusColors::yellow(),
                "Waiting for extension", std::nullopt } }),
    [](const ::testing::TestParamInfo<LookCase> &info) { return std::string(info.param.name); });

class CompanionStatusGuiTest : public ::testing::Test
{
protected:
    tandrel::test::TempSettings settings;
    QTemporaryDir home;
    QTemporaryDir dir { QStringLiteral("/tmp/tdl-XXXXXX") };
    BrowserCompanionService service { dir.filePath(QStringLiteral("run/browser-companion.sock")) };
    QMainWindow window;
    BrowserCompanionStatusButton *button = new BrowserCompanionStatusButton(service, &window);

    void SetUp() override
    {
        qputenv("HOME", home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        window.setCentralWidget(button);
        window.show();
    }
    static QStringList labelTexts(const QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>()) {
            if (label->isVisibleTo(widget) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
};

TEST_F(CompanionStatusGuiTest, AHelloTurnsTheButtonGreenWithTheTabLabel)
{
    EXPECT_EQ(button->text(), QStringLiteral("Browser"));
    EXPECT_EQ(button->look().symbolName, QStringLiteral("globe.badge.chevron.backward"));
    service.start();
    ASSERT_TRUE(waitUntil([&] { return button->look().symbolName == QStringLiteral("globe"); }));

    button->click();
    ASSERT_TRUE(button->popover());
    BrowserCompanionStatusPopover *popover = button->popover();
    EXPECT_TRUE(labelTexts(popover).contains(QStringLiteral("Waiting for extension")));
    EXPECT_FALSE(labelTexts(popover).contains(QStringLiteral("Last message")));

    // A tab title that looks like markup stays text.
    const QString title = QStringLiteral("Shop <img src=\"/etc/passwd\">");
    std::promise<void> release;
    std::atomic<bool> clientDone { false };
    std::thread client([path = service.socketPath(), title, done = release.get_future(), &clientDone] {
        CompanionFrameClient frames(path);
        frames.sendFrame(
            QStringLiteral(R"({"schema":1,"kind":"hello","timestamp":1,"payload":null,"tab":{"title":"%1"}})")
                .arg(QString(title).replace(QLatin1Char('"'), QStringLiteral("\\\"")))
                .toUtf8());
        frames.readFrame();
        // clock: waits for the other side's signal, a state, up to any deadline given
        done.wait(); // connected until the test has looked
        clientDone = true;
    });
    // The client's frame needs the main thread to be answered: never block it in join() first.
    const auto finish = qScopeGuard([&] {
        release.set_value();
        EXPECT_TRUE(waitUntil([&] { return clientDone.load(); }, 30000)) << "the companion client finished";
        client.join();
    });
    const QString labelledHelp = QStringLiteral("<qt>Browser Companion connected: Shop &lt;img "
                                                "src=&quot;/etc/passwd&quot;&gt;</qt>");
    ASSERT_TRUE(waitUntil([&] { return button->toolTip() == labelledHelp; }, 30000))
        << button->toolTip().toStdString();
    EXPECT_EQ(button->text(), QStringLiteral("Browser \u25CF"));
    EXPECT_EQ(LibraryStyle::toneOf(button), Tone::green);
    ASSERT_TRUE(
        waitUntil([&] { return labelTexts(popover).contains(QStringLiteral("Last message")); }, 30000));
    const QStringList texts = labelTexts(popover);
    EXPECT_TRUE(texts.contains(QStringLiteral("Connected")));
    EXPECT_TRUE(texts.contains(title)) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    for (const QLabel *label : popover->findChildren<QLabel *>()) {
        if (label->text() == title) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST_F(CompanionStatusGuiTest, DiagnoseListsRowsAndReopeningClearsThem)
{
    QDir().mkpath(home.filePath(".config/google-chrome"));
    button->click();
    BrowserCompanionStatusPopover *popover = button->popover();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->diagnostics());
    QTest::mouseClick(popover->diagnoseButton(), Qt::LeftButton);
    ASSERT_TRUE(popover->diagnostics());
    const auto &rows = *popover->diagnostics();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().id, QStringLiteral("translocation"));
    // The test binary has no host beside it: the diagnosis stops after the host row.
    EXPECT_EQ(rows.back().title, QStringLiteral("Helper binary missing"));
    EXPECT_TRUE(labelTexts(popover).contains(QStringLiteral("Helper binary missing")));

    popover->close();
    ASSERT_TRUE(waitUntil([&] { return button->popover() == nullptr; }));
    button->click();
    ASSERT_TRUE(button->popover());
    EXPECT_FALSE(button->popover()->diagnostics());
    EXPECT_FALSE(labelTexts(button->popover()).contains(QStringLiteral("Helper binary missing")));
}

TEST_F(CompanionStatusGuiTest, InstallOpensTheSheetOnTheMainWindow)
{
    button->click();
    BrowserCompanionStatusPopover *popover = button->popover();
    ASSERT_TRUE(popover);
    QTest::mouseClick(popover->installButton(), Qt::LeftButton);
    ASSERT_TRUE(popover->installSheet());
    EXPECT_EQ(popover->installSheet()->parentWidget(), &window);
    EXPECT_EQ(popover->installSheet()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(popover->installSheet()->isVisible());
    popover->installSheet()->reject();
}

} // namespace
