#include "Support/TempSettings.h"
#include "UI/Shell/AppAppearance.h"
#include "UI/Shell/AppearanceController.h"
#include "UI/Shell/TandrelSettingsView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSettings>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class TandrelSettingsViewGuiTest : public ::testing::Test
{
protected:
    tandrel::test::TempSettings settings;
    AppearanceController appearance;
};

TEST_F(TandrelSettingsViewGuiTest, FreshSettingsOpenOnGeneralWithSystemAndTheEmbeddedTerminal)
{
    TandrelSettingsView view(&appearance);
    view.show();
    EXPECT_EQ(view.tabs()->size(), QSize(700, 610));
    EXPECT_EQ(view.tabs()->count(), 3);
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(view.tabs()->tabText(1), QStringLiteral("Storage"));
    EXPECT_EQ(view.tabs()->tabText(2), QStringLiteral("Storage Rules"));
    EXPECT_EQ(view.tabs()->currentIndex(), 0);
    EXPECT_EQ(view.appearanceButtons()->checkedId(), static_cast<int>(AppAppearance::system));
    EXPECT_TRUE(view.embeddedTerminalToggle()->isChecked());
    EXPECT_EQ(view.terminalCaption(), QStringLiteral("Interviews open in a Tandrel terminal window."));
}

TEST_F(TandrelSettingsViewGuiTest, ChoicesAreStoredUnderTheSharedKeys)
{
    TandrelSettingsView view(&appearance);
    view.show();
    view.appearanceButtons()->button(static_cast<int>(AppAppearance::dark))->click();
    EXPECT_EQ(QSettings().value(QStringLiteral("appearance")).toString(), QStringLiteral("dark"));
    EXPECT_EQ(appearance.appliedScheme(), AppearanceController::Scheme::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
        AppearanceController::palette(AppearanceController::Scheme::dark).color(QPalette::Window));

    view.embeddedTerminalToggle()->click();
    EXPECT_FALSE(QSettings().value(QStringLiteral("useEmbeddedTerminal")).toBool());
    EXPECT_EQ(view.terminalCaption(), QStringLiteral("Interviews open in your terminal application."));

    view.tabs()->setCurrentIndex(2);
    EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("storageRules"));
}

TEST_F(TandrelSettingsViewGuiTest, TheStoredTabIsSelectedWhenTheWindowOpens)
{
    TandrelSettingsView view(&appearance);
    view.show();
    view.hide();
    QSettings().setValue(
        QStringLiteral("settingsTab"), QStringLiteral("storage")); // the storage banner's way in
    view.show();
    EXPECT_EQ(view.tabs()->currentIndex(), 1);
    view.hide();
    QSettings().setValue(QStringLiteral("settingsTab"), QStringLiteral("nonsense"));
    view.show();
    EXPECT_EQ(view.tabs()->currentIndex(), 0);
}

TEST_F(TandrelSettingsViewGuiTest, UnknownAppearanceFollowsTheDesktop)
{
    const std::pair<const char *, std::optional<AppAppearance>> cases[]
        = { { "system", AppAppearance::system }, { "light", AppAppearance::light },
              { "dark", AppAppearance::dark }, { "Dark", std::nullopt }, { "", std::nullopt },
              { "DARK", std::nullopt } };
    for (const auto &[raw, expected] : cases)
        EXPECT_EQ(AppAppearances::fromRawValue(QString::fromLatin1(raw)), expected) << raw;

    QSettings().setValue(QStringLiteral("appearance"), QStringLiteral("Dark"));
    EXPECT_EQ(AppAppearances::stored(), AppAppearance::system);
    using Scheme = AppearanceController::Scheme;
    EXPECT_EQ(AppearanceController::schemeFor(AppAppearance::system, Scheme::dark), Scheme::dark);
    EXPECT_EQ(AppearanceController::schemeFor(AppAppearance::system, std::nullopt), Scheme::light);
    EXPECT_EQ(AppearanceController::schemeFor(AppAppearance::light, Scheme::dark), Scheme::light);
}

} // namespace
