#include "Core/RecordFile.h"
#include "Library/SessionMeta.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/LaunchedShell.h"
#include "Support/OwnCondition.h"
#include "Support/PointerClick.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/ScratchVolume.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WidgetFit.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Text/WrappedMessageLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

// A review brief whose save fails (its folder cannot be written) at the
// window's default size: the error wraps on its own line inside the window,
// the buttons stay where they were, and the tooltip holds the whole error.
namespace {

using namespace tandrel::test;

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickOn(QWidget *widget)
{
    return clickWithPointer(widget);
}

// Every visible control and label of the screen that reaches past the window's right edge.
QStringList pastTheRightEdge(QWidget *screen)
{
    QStringList past;
    QWidget *window = screen->window();
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (!widget->isVisible()
            || !(qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget)))
            continue;
        const int right = widget->mapTo(window, QPoint(widget->width(), 0)).x();
        if (right > window->width()) {
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            const auto *label = qobject_cast<QLabel *>(widget);
            past << QStringLiteral("%1 (%2) ends at %3 in %4")
                        .arg(button ? button->text() : label->text().left(40),
                            QString::fromLatin1(widget->metaObject()->className()))
                        .arg(right)
                        .arg(window->width());
        }
    }
    return past;
}

TEST(BriefSaveErrorX11Test, SaveErrorWrapsInsideTheWindow)
{
    qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
    TempSettings settings;
    TempLibrary library;
    const Session session
        = writeFinishedRecording(QStringLiteral("20261214-051500-9f8e7d6c"), SessionKind::feedback,
            QDateTime::currentDateTimeUtc().addSecs(-900), 95, QStringLiteral("Checkout review"));
    const QString request = session.filePath(QStringLiteral("request.md"));
    RecordFile::writeAtomically(
        request, "# Review Brief\n\nThe coupon field jumps when the total updates.\n");

    LaunchedShell app;
    app.shell.launch();
    MainWindow *window = app.shell.mainWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }, 30000));
    const QSize defaultSize = window->size();
    ASSERT_TRUE(
        waitUntil([&] { return app.browser->library()->navigate(LibrarySelection::session(session.id)); }));
    FeedbackDetailView *screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
        return screen && screen->isVisible() && screen->request()->isFileAvailable();
    }));
    ReviewBriefRequestSection *section = screen->requestSection();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_TRUE(pastTheRightEdge(screen).isEmpty()) << pastTheRightEdge(screen).join("; ").toStdString();

    ASSERT_TRUE(clickOn(section->modeButton()));
    ASSERT_TRUE(waitUntil([&] { return section->showsEditor(); }))
        << saveScreenPicture(QStringLiteral("review-brief-before-edit"));
    ASSERT_TRUE(clickOn(section->editor()));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+End") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("type"), QStringLiteral("More") }));
    ASSERT_TRUE(waitUntil([&] { return screen->request()->hasUnsavedEdits(); }));

    ReadOnlyFolder readOnly(session.folder);
    if (!readOnly.active())
        TANDREL_CONDITION_NOT_MADE("the folder could not be made read-only");
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+s") }));
    ASSERT_TRUE(waitUntil([&] { return screen->request()->statusIsError(); }));
    const QString error = screen->request()->statusMessage().value_or(QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Couldn't save: ")) && error.contains(request))
        << error.toStdString();
    EXPECT_TRUE(screen->request()->hasUnsavedEdits()) << "the edits stay";
    EXPECT_TRUE(stillTrueAfter(500, [&] { return window->size() == defaultSize; }))
        << "the window grew after the error";

    EXPECT_EQ(window->size(), defaultSize);
    WrappedMessageLabel *status = section->statusLabel();
    EXPECT_EQ(status->fullText(), error);
    EXPECT_TRUE(status->toolTip().contains(error.toHtmlEscaped())) << status->toolTip().toStdString();
    EXPECT_TRUE(labelShowsWhole(status)) << status->width() << " x " << status->height();
    EXPECT_GT(status->heightForWidth(status->width()), status->fontMetrics().height()) << "wrapped";
    EXPECT_TRUE(pastTheRightEdge(screen).isEmpty()) << pastTheRightEdge(screen).join("; ").toStdString();
    for (QWidget *button : { static_cast<QWidget *>(section->modeButton()),
             static_cast<QWidget *>(section->saveButton()), static_cast<QWidget *>(section->revertButton()) })
        EXPECT_LE(button->mapTo(window, QPoint(button->width(), 0)).x(), window->width());
    EXPECT_TRUE(saveScreenPicture(QStringLiteral("review-brief-save-error")));
}

} // namespace
