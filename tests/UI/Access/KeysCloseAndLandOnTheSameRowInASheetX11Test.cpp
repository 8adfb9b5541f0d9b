#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/XServerAnswered.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/RecordingListModel.h"
#include "UI/Shell/MainWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>

// A list in a sheet offers what the library holds while the sheet is up (a
// recording that finished meanwhile, none that was deleted) and keeps the
// person's row through the refill as the screens' lists do: by what the row
// is, not where it stood nor what it is called, so the keys coming back land
// on that recording, still selected and attachable, and a reader hears it.
namespace {

using namespace tandrel::test;

class KeysCloseAndLandOnTheSameRowInASheetX11Test : public ActiveShellTest
{
protected:
    static bool settle() { return waitForXServer() && deliverPostedEvents(); }
};

QString rowText(const QModelIndex &index)
{
    const QString spoken = index.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? index.data(Qt::DisplayRole).toString() : spoken;
}

TEST_F(KeysCloseAndLandOnTheSameRowInASheetX11Test, AttachExistingSessionKeepsTheRecordingThroughARefill)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two recordings of one name: only what a row is tells them apart.
    const struct
    {
        const char *id;
        int minutesAgo;
        const char *name;
    } recordings[] = {
        { "20261214-070000-0a0b0c0d", 50, "Refund an order" },
        { "20261214-071000-1a1b1c1d", 40, "Refund an order" },
        { "20261214-072000-2a2b2c2d", 30, "Close the till" },
    };
    for (const auto &recording : recordings)
        writeFinishedRecording(QString::fromLatin1(recording.id), SessionKind::workflow,
            now.addSecs(-60 * recording.minutesAgo), 60, QString::fromLatin1(recording.name));
    LibraryModel *model = app.browser->library();
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->standaloneSessions().size() == 3; }));

    AttachSessionSheet sheet(
        model, StepRequest { QStringLiteral("project"), QStringLiteral("step") }, app.window);
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return sheet.isActiveWindow() && settle(); }, 10000));
    QListView *list = sheet.list();
    ASSERT_NE(list, nullptr);
    // The person's row: the later "Refund an order" in the list, not its first row.
    QString chosen;
    QModelIndex row;
    for (int at = list->model()->rowCount() - 1; at > 0 && chosen.isEmpty(); --at) {
        const QModelIndex index = list->model()->index(at, 0);
        if (index.data(Qt::DisplayRole).toString() == QStringLiteral("Refund an order")) {
            chosen = index.data(RecordingListModel::sessionIdRole).toString();
            row = index;
        }
    }
    ASSERT_FALSE(chosen.isEmpty()) << sheet.candidateIDs().join('\n').toStdString();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus(); }, 10000));
    list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    QPushButton *attach = sheet.attachButton();
    ASSERT_TRUE(attach->isEnabled());
    attach->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return attach->hasFocus() && settle(); }, 10000));

    // A recording finishes while the sheet is up; it is the newest.
    const QString finished = QStringLiteral("20261214-080000-3a3b3c3d");
    writeFinishedRecording(
        finished, SessionKind::workflow, now.addSecs(-60), 30, QStringLiteral("Check the float"));
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return sheet.candidateIDs().contains(finished) && settle(); }, 20000))
        << "the sheet still offers only:\n"
        << sheet.candidateIDs().join('\n').toStdString();
    EXPECT_TRUE(attach->isEnabled()) << "Attach went out of use with the person's row still there";
    EXPECT_TRUE(attach->hasFocus()) << "the refill moved the keys";

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(&sheet) || focusEvents.catchUp(&sheet));
    list->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return list->hasFocus() && settle(); }, 10000));
    ASSERT_TRUE(focusEvents.heardUpToNow(&sheet) || focusEvents.heardUpToNow(&sheet));
    QString heard;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            heard = event.name;
    }
    const QModelIndex back = list->currentIndex();
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.data(RecordingListModel::sessionIdRole).toString().toStdString(), chosen.toStdString())
        << "back on row " << back.row() << " of\n"
        << sheet.candidateIDs().join('\n').toStdString();
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data(RecordingListModel::sessionIdRole).toString().toStdString(),
        chosen.toStdString());
    EXPECT_EQ(heard.toStdString(), rowText(back).toStdString()) << focusEvents.describe().toStdString();
}

} // namespace
