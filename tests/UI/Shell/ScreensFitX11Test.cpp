#include "Core/RecordFile.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPEditorModel.h"
#include "Library/CompletedRecording.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "UI/Editors/FittedPicture.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Editors/SOPPreview.h"
#include "UI/Editors/SOPStepList.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Skills/ElidedLabel.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

// The main screens at the two common laptop and desktop sizes on a desktop with no
// icon theme: nothing scrolls sideways, screenshots fit their pane, and the symbols
// can be told apart. The pictures are kept in the build folder.
namespace {

using tandrel::test::waitUntil;

Session writeSOPWithScreenshots(const QString &id)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-600);
    const Session session = tandrel::test::writeFinishedRecording(id, SessionKind::sop, start, 120);
    const QString folder = session.folder;
    QDir().mkpath(folder + QStringLiteral("/screenshots"));

    // A full-HD screenshot, far wider than any pane.
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(0x30, 0x60, 0xa0));
    QPainter painter(&screen);
    painter.fillRect(QRect(200, 200, 600, 300), Qt::white);
    painter.end();
    screen.save(folder + QStringLiteral("/screenshots/click-001.png"));

    SOPDocument document;
    document.title = QStringLiteral("Refund an order placed with a gift card through the support console");
    document.createdAt = start;
    for (int index = 1; index <= 4; ++index) {
        SOPStep step;
        step.id = QStringLiteral("step-%1").arg(index);
        step.instruction
            = QStringLiteral("Click the button labelled Issue refund to the original payment method "
                             "in the order summary panel (%1)")
                  .arg(index);
        step.timecode = index * 4.0;
        step.app = QStringLiteral("Support Console");
        step.window = QStringLiteral("Order 4471 — Refunds and adjustments — Support Console — Chromium");
        step.url
            = QStringLiteral("https://support.example.org/orders/4471/refunds/new?source=console&tab=payments"
                             "&highlight=original-payment-method");
        step.originalScreenshotPath = QStringLiteral("screenshots/click-001.png");
        document.steps.append(step);
    }
    SOPDocBuilder::save(document, session);
    return session;
}

QString picturePath(const QString &name, QSize size)
{
    const QString folder = QStringLiteral(TANDREL_BINARY_DIR "/screens");
    QDir().mkpath(folder);
    return QStringLiteral("%1/%2-%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height());
}

// Every visible tool button's symbol drawn small; different symbols must differ in pixels.
void expectDistinctSymbols(QWidget *root)
{
    QHash<qint64, QByteArray> pixelsByIcon;
    for (QToolButton *button : root->findChildren<QToolButton *>()) {
        if (!button->isVisible() || button->icon().isNull())
            continue;
        const QImage image = button->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        pixelsByIcon.insert(button->icon().cacheKey(),
            QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
    }
    const QList<QByteArray> all = pixelsByIcon.values();
    const QSet<QByteArray> distinct(all.begin(), all.end());
    EXPECT_GE(all.size(), 3);
    EXPECT_EQ(distinct.size(), all.size()) << "two different symbols draw the same picture";
}

class ScreensFitX11Test : public ::testing::TestWithParam<QSize>
{
};

} // namespace

TEST_P(ScreensFitX11Test, TheMainScreensFitWithoutSidewaysScrolling)
{
    const QSize size = GetParam();
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QString());
    tandrel::test::TempSettings settings;
    tandrel::test::TempLibrary library;
    const Session session = writeSOPWithScreenshots(QStringLiteral("20261212-201500-5a6b7c8d"));

    tandrel::test::LaunchedShell app;
    ASSERT_TRUE(app.launch(size.width(), size.height()));
    MainWindow *window = app.window;
    window->resize(size);
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(window->grab().save(picturePath(QStringLiteral("library"), size)));
    expectDistinctSymbols(window);

    ASSERT_TRUE(app.shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *editor = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    editor->editor()->selectStep(QStringLiteral("step-2"));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    SOPEditForm *form = editor->editForm();
    EXPECT_FALSE(form->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(editor->stepList()->list()->horizontalScrollBar()->isVisible());
    // A long step title ends in an ellipsis inside the list, whole in its tooltip.
    auto *firstTitle = editor->stepList()->list()->findChild<ElidedLabel *>();
    ASSERT_NE(firstTitle, nullptr);
    EXPECT_TRUE(firstTitle->shownText().endsWith(QChar(0x2026))) << firstTitle->shownText().toStdString();
    EXPECT_LE(firstTitle->geometry().right(), editor->stepList()->list()->viewport()->width());
    EXPECT_TRUE(firstTitle->toolTip().contains(QStringLiteral("original payment method")));
    auto *editPicture = form->findChild<FittedPicture *>(QStringLiteral("screenshot"));
    ASSERT_NE(editPicture, nullptr);
    EXPECT_GT(editPicture->pictureRect().width(), 0);
    EXPECT_LE(editPicture->pictureRect().width(), form->viewport()->width());
    EXPECT_TRUE(window->grab().save(picturePath(QStringLiteral("sop-edit"), size)));

    editor->previewModeButton()->click();
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    SOPPreview *preview = editor->preview();
    ASSERT_TRUE(waitUntil([&] { return preview->isVisible(); }));
    EXPECT_FALSE(preview->horizontalScrollBar()->isVisible());
    const QList<FittedPicture *> pictures
        = preview->findChildren<FittedPicture *>(QStringLiteral("screenshot"));
    ASSERT_EQ(pictures.size(), 4);
    for (FittedPicture *picture : pictures) {
        EXPECT_GT(picture->pictureRect().width(), 0);
        EXPECT_LE(picture->pictureRect().width(), preview->viewport()->width());
    }
    EXPECT_TRUE(window->grab().save(picturePath(QStringLiteral("sop-preview"), size)));

    window->permissionsAction()->trigger();
    ASSERT_TRUE(
        waitUntil([&] { return window->permissionsSheet() && window->permissionsSheet()->isVisible(); }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    QDialog *sheet = window->permissionsSheet();
    for (QScrollBar *bar : sheet->findChildren<QScrollBar *>()) {
        if (bar->orientation() == Qt::Horizontal) {
            EXPECT_FALSE(bar->isVisible());
        }
    }
    EXPECT_TRUE(sheet->grab().save(picturePath(QStringLiteral("permissions"), size)));
    sheet->close();

    RecordingCountdownOverlay *countdown = app.shell.countdown();
    ASSERT_NE(countdown, nullptr);
    auto count = countdown->run(3);
    ASSERT_TRUE(waitUntil([&] { return countdown->panel() && countdown->panel()->isVisible(); }));
    EXPECT_TRUE(tandrel::test::deliverPostedEvents()) << "the queued work ran out";
    const QImage card = countdown->panel()->grab().toImage();
    EXPECT_TRUE(card.save(picturePath(QStringLiteral("countdown"), size)));
    // Without a compositor the card is cut to its rounded shape.
    EXPECT_FALSE(countdown->panel()->mask().isEmpty());
    EXPECT_FALSE(countdown->panel()->mask().contains(QPoint(1, 1)));
    countdown->cancel();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensFitX11Test, ::testing::Values(QSize(1366, 768), QSize(1920, 1080)),
    [](const ::testing::TestParamInfo<QSize> &info) {
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });
