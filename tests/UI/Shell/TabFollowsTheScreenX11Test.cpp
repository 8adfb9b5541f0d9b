#include "Library/CompletedRecording.h"
#include "Model/LibraryModel.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Input/EditorFocusKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

// Thirty presses of Tab through an editor, as a keyboard user moves: each
// stop has a name a screen reader speaks, no stop inside the editor lies
// above and left of the one before it (a pane's stops run top left to
// bottom right; a column to the right may start higher), and every button
// of the editor's tool bar is among them.
namespace {

using namespace tandrel::test;

struct Stop
{
    QWidget *widget;
    QString name;
    QRect place; // on screen
};

QString describe(const QList<Stop> &stops)
{
    QStringList lines;
    for (const Stop &stop : stops)
        lines << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                     .arg(QString::fromLatin1(stop.widget->metaObject()->className()), stop.name)
                     .arg(stop.place.x())
                     .arg(stop.place.y())
                     .arg(stop.place.width())
                     .arg(stop.place.height());
    return lines.join('\n');
}

class TabFollowsTheScreenX11Test : public ActiveShellTest
{
protected:
    // Where a control lies in its window, wherever a scroll area has scrolled it to.
    static QRect placeOf(QWidget *widget)
    {
        QPoint place = widget->mapTo(widget->window(), QPoint(0, 0));
        for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(above))
                place += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        }
        return QRect(place, widget->size());
    }

    // From `start` on, thirty presses of Tab with real keys (Ctrl+Tab out of
    // a text editor, where Tab types a tab).
    QList<Stop> tabThirtyTimes(QWidget *start)
    {
        start->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == start; }, 10000));
        QList<Stop> stops;
        for (int press = 0; press < 30; ++press) {
            QWidget *before = QApplication::focusWidget();
            const bool typesTab = EditorFocusKeys::isTextEditor(before)
                && !(before->inherits("QPlainTextEdit") && before->property("tabChangesFocus").toBool());
            if (!pressKeys({ typesTab ? QStringLiteral("ctrl+Tab") : QStringLiteral("Tab") }))
                break;
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 3000))
                << "Tab moved the focus";
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                continue;
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
            stops.append(
                { focus, accessible ? accessible->text(QAccessible::Name) : QString(), placeOf(focus) });
        }
        return stops;
    }

    static void expectNamedInReadingOrder(const QList<Stop> &stops, QWidget *editor)
    {
        const std::string path = describe(stops).toStdString();
        for (const Stop &stop : stops)
            EXPECT_FALSE(stop.name.trimmed().isEmpty()) << "a stop without a name:\n" << path;
        const Stop *previous = nullptr;
        for (const Stop &stop : stops) {
            if (!editor->isAncestorOf(stop.widget)) {
                previous = nullptr;
                continue;
            }
            if (previous) {
                const bool below = stop.place.top() >= previous->place.top() - 4;
                const bool rightOf = stop.place.left() >= previous->place.right() - 4;
                EXPECT_TRUE(below || rightOf) << "\"" << stop.name.toStdString() << "\" comes after \""
                                              << previous->name.toStdString() << "\" below it on the left:\n"
                                              << path;
            }
            previous = &stop;
        }
    }

    static bool reached(const QList<Stop> &stops, QWidget *widget)
    {
        return std::any_of(
            stops.begin(), stops.end(), [&](const Stop &stop) { return stop.widget == widget; });
    }
};

TEST_F(TabFollowsTheScreenX11Test, ThroughTheSOPEditor)
{
    SOPDocument document = sopWithSteps(QStringLiteral("Refund an order"),
        { QStringLiteral("Open the order"), QStringLiteral("Click Refund"), QStringLiteral("Confirm") });
    const Session session = writeSOPRecording(QStringLiteral("20261212-201500-5a6b7c8d"), document);
    ASSERT_TRUE(app.shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *editor = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";

    QList<QWidget *> toolbarButtons;
    for (QToolButton *button : editor->toolbar()->findChildren<QToolButton *>()) {
        if (button->isVisible() && button->objectName() != QStringLiteral("qt_toolbar_ext_button"))
            toolbarButtons.append(button);
    }
    ASSERT_GE(toolbarButtons.size(), 4);
    std::sort(
        toolbarButtons.begin(), toolbarButtons.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });

    const QList<Stop> stops = tabThirtyTimes(toolbarButtons.first());
    expectNamedInReadingOrder(stops, editor);
    for (QWidget *button : toolbarButtons)
        EXPECT_TRUE(reached(stops, button) || button == toolbarButtons.first())
            << "never reached " << button->property("text").toString().toStdString() << ":\n"
            << describe(stops).toStdString();
    // The tool bar's buttons come one after the other, from the left.
    for (qsizetype i = 1; i < toolbarButtons.size(); ++i)
        EXPECT_EQ(stops.value(i - 1).widget, toolbarButtons[i]) << describe(stops).toStdString();
    // Edit and Preview are one choice of two.
    QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(editor->editModeButton());
    QAccessibleInterface *preview = QAccessible::queryAccessibleInterface(editor->previewModeButton());
    EXPECT_EQ(edit->role(), QAccessible::RadioButton);
    EXPECT_EQ(preview->role(), QAccessible::RadioButton);
    EXPECT_TRUE(edit->state().checked);
    EXPECT_FALSE(edit->parent()->text(QAccessible::Name).isEmpty());
}

TEST_F(TabFollowsTheScreenX11Test, ThroughTheSkillEditor)
{
    app.window->navigateAction(QStringLiteral("Skills Library"))->trigger();
    SkillsHomeView *home = app.browser->skillsHome();
    ASSERT_TRUE(waitUntil([&] { return home->isVisible(); }));
    home->list()->newSkillButton()->click();
    SkillEditorView *editor = home->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && !editor->slug().isEmpty(); }));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";

    QList<QWidget *> toolbarButtons;
    for (QPushButton *button : editor->findChildren<QPushButton *>()) {
        // A disabled button (Save with nothing to save) is no stop.
        if (button->isVisible() && button->isEnabled()
            && button->parentWidget() == editor->saveButton()->parentWidget()
            && std::abs(button->y() - editor->saveButton()->y()) < 4)
            toolbarButtons.append(button);
    }
    ASSERT_GE(toolbarButtons.size(), 1);
    // From the skills list's last control, as a person arrives in the editor.
    const QList<Stop> stops = tabThirtyTimes(home->list()->newSkillButton());
    expectNamedInReadingOrder(stops, editor);
    for (QWidget *button : toolbarButtons)
        EXPECT_TRUE(reached(stops, button))
            << "never reached " << button->property("text").toString().toStdString() << ":\n"
            << describe(stops).toStdString();
}

} // namespace
