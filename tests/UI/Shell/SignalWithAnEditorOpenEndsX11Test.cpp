#include "Core/TandrelStorage.h"
#include "Documents/SOPRecoveryStore.h"
#include "Library/DraftRecoveryStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleElementLocator.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/RunningTandrel.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/TypedKeys.h"
#include "Support/XSessionManager.h"
#include "UI/Skills/DraftRecoveryNotice.h"
#include "UI/Skills/SkillEditorView.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace tandrel::test;

namespace {

// How Tandrel is ended: SIGTERM, or a logout of the xsm session it was started in.
struct End
{
    const char *name;
    std::optional<XSessionManager::Logout> logout;
    // xsm killed (as a crash) before a SIGTERM: Tandrel runs on, edits and all, until the signal.
    bool sessionManagerDiesFirst;
};

// Still running this long after the session manager died: the loss did not end it.
bool runsOnFor(TandrelProcess &tandrel, int ms)
{
    QElapsedTimer since;
    since.start();
    // clock: up to ms for the end; whether it ended is the caller's question.
    (void)waitUntil(
        [&] { return tandrel.process().state() == QProcess::NotRunning || since.elapsed() >= ms; },
        ms + 2000);
    return tandrel.process().state() == QProcess::Running;
}

} // namespace

// A skill editor holds unsaved edits (a new skill's description changed, not
// saved) when SIGTERM comes or the person logs out: Tandrel keeps the edits as a
// recovery copy and ends well within ten seconds, by itself; the skill opened
// again offers the edits back, dated when Tandrel ended. A session manager
// that died before ends nothing: the edits stay in the editor until the end.
TEST(SignalWithAnEditorOpenEndsX11Test, AnEndWithUnsavedSkillEditsEndsAndOffersThemBack)
{
    using Logout = XSessionManager::Logout;
    const End ends[] = { { "SIGTERM", std::nullopt, false }, { "logout at once", Logout::immediately, false },
        { "logout after a save request", Logout::afterASaveRequest, false },
        { "SIGTERM after the session manager died", std::nullopt, true } };
    for (const End &end : ends) {
        const std::optional<Logout> &logout = end.logout;
        SCOPED_TRACE(end.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        TempLibrary library; // puts the override back afterwards
        TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
        const QString description = QStringLiteral("Refunds a gift card order");
        XSessionManager xsm;
        if (logout || end.sessionManagerDiesFirst) {
            ASSERT_TRUE(xsm.start()) << xsm.error().toStdString();
            xsm.joinChildren();
        }

        QString slug;
        {
            TandrelProcess tandrel(home.path());
            ASSERT_TRUE(tandrel.start());
            ASSERT_TRUE(activateMainWindow(tandrel));
            ASSERT_TRUE(pressKeys({ "ctrl+1" }));
            ASSERT_TRUE(tandrel.click(QStringLiteral("push button"), QStringLiteral("New Skill")));
            ASSERT_TRUE(tandrel.click(QStringLiteral("text"), QStringLiteral("Description")))
                << accessibleListing(tandrel.pid()).toStdString();
            ASSERT_TRUE(typeText(description));
            // The edit reached the editor: it now offers to save.
            const auto offersSave = [&] {
                return accessibleListing(tandrel.pid()).contains(QStringLiteral("push button\tSave\t"));
            };
            ASSERT_TRUE(waitUntil(offersSave, 20000));
            if (end.sessionManagerDiesFirst) {
                ASSERT_TRUE(xsm.crash()) << xsm.error().toStdString();
                ASSERT_TRUE(runsOnFor(tandrel, 3000)) << "Tandrel ended with its session manager";
                // The edits are still in the editor, unsaved.
                ASSERT_TRUE(offersSave());
            }

            const QDateTime endedFrom = QDateTime::currentDateTimeUtc();
            QElapsedTimer sinceEnd;
            sinceEnd.start();
            if (logout)
                ASSERT_TRUE(xsm.logOut(*logout)) << xsm.error().toStdString();
            else
                ASSERT_EQ(::kill(pid_t(tandrel.pid()), SIGTERM), 0);
            ASSERT_TRUE(tandrel.process().waitForFinished(15000))
                << "Tandrel was still running 15 s after the end";
            const QDateTime endedAt = QDateTime::currentDateTimeUtc();
            EXPECT_LT(sinceEnd.elapsed(), 10000);
            // It ended by itself, not by the ten-second alarm.
            EXPECT_EQ(tandrel.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(tandrel.process().exitCode(), 0);

            const QStringList copies
                = QDir(home.path() + QStringLiteral("/.local/share/Tandrel/recovery/skills"))
                      .entryList(QDir::Files);
            ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
            const QString suffix = QStringLiteral(".skill-recovery.json");
            ASSERT_TRUE(copies.first().endsWith(suffix)) << copies.first().toStdString();
            slug = copies.first().chopped(suffix.size());
            const auto kept = DraftRecoveryStore::skill(slug);
            ASSERT_TRUE(kept.has_value());
            EXPECT_TRUE(kept->skill.metadata.description.contains(description))
                << kept->skill.metadata.description.toStdString();
            EXPECT_GE(kept->recoveredAt, endedFrom.addSecs(-1));
            EXPECT_LE(kept->recoveredAt, endedAt.addSecs(1));
        }

        // The next start offers the edits back on that skill, dated when Tandrel ended.
        LibraryModel model(nullptr, SOPRecoveryStore::atStorageRoot());
        SkillEditorView next(&model);
        next.openSkill(slug, std::nullopt);
        ASSERT_TRUE(next.offersRecovery());
        EXPECT_TRUE(next.recoveryNotice()->message().startsWith(
            QStringLiteral("Unsaved edits to this skill were kept when Tandrel ended on")))
            << next.recoveryNotice()->message().toStdString();
        next.recoveryNotice()->restoreButton()->click();
        EXPECT_TRUE(next.isDirty());
        EXPECT_TRUE(next.draft()->metadata.description.contains(description));
    }
}
