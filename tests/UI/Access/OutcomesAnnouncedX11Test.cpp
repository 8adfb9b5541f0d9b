#include "Capture/CaptureCoordinator.h"
#include "Documents/SOPEditorModel.h"
#include "Library/CompletedRecording.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/TypedKeys.h"
#include "UI/Access/Announcer.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/PublishToGitHubSheet.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// The outcomes a person must know of (a save, a failed save, an install, a
// publish that cannot run) reach the accessibility bus as a screen reader
// speaks them: a notification that appears, once the burst of changes the
// outcome causes is over (a reader flooded by such a burst drops what is not
// focused), and with no focus event for another control in between. And the
// countdown's numbers, each a notification of its own, so a reader that lags
// behind still reads each number and not the one after it.
namespace {

using namespace tandrel::test;

const QStringList heardTypes { QStringLiteral("object:state-changed"),
    QStringLiteral("object:property-change:accessible-name") };

bool isAnnouncement(const AccessibleEvent &event)
{
    return event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
        && event.role == QStringLiteral("notification");
}

// The events so far, up to a marker shown after them: everything the
// outcome's burst sent has arrived by then.
QList<AccessibleEvent> settledEvents(AccessibleEventListener &listener, QWidget *window)
{
    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *marker = new QLabel(window);
    marker->setGeometry(0, 0, 1, 1);
    marker->show();
    spinEventLoop(5);
    marker->setText(mark);
    QList<AccessibleEvent> events;
    waitUntil(
        [&] {
            events = listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (events[index].data == mark || events[index].name == mark) {
                    // The marker's own showing comes just before its name.
                    events = events.mid(0, index);
                    while (!events.isEmpty() && events.last().role == QStringLiteral("label")
                        && events.last().name.isEmpty())
                        events.removeLast();
                    return true;
                }
            }
            return false;
        },
        20000);
    delete marker;
    return events;
}

struct Outcome
{
    const char *what;
    // Sets the scene; returns the window the outcome happens in.
    std::function<QWidget *(ActiveShellTest &)> prepare;
    // Keys a person presses for it.
    QStringList keys;
    std::function<bool(const QString &)> heard;
    // The control the focus is on when the outcome is heard ("" where the focus stays in a text).
    QString focusedName;
};

void PrintTo(const Outcome &c, std::ostream *out)
{
    *out << c.what;
}

class OutcomesAnnouncedX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Outcome>
{
public:
    LaunchedShell &shell() { return app; }
    std::unique_ptr<QWidget> sheet;
    std::unique_ptr<QTemporaryDir> folder;
};

// A skill's text with a typed line, the keyboard in it.
QWidget *skillWithEdits(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    Skill skill;
    skill.metadata.slug = QStringLiteral("refund-helper");
    skill.metadata.name = QStringLiteral("Refund helper");
    skill.body = QStringLiteral("---\nname: refund-helper\n---\n\n# Refund helper\n");
    SkillStore::save(skill);
    SkillStore::createFolder(QStringLiteral("refund-helper"), QStringLiteral("references"));
    LibraryModel *library = self.shell().browser->library();
    library->reload();
    EXPECT_TRUE(library->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = self.shell().browser->skillsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->fileEditor()->isVisible(); }));
    QWidget *text = editor->fileEditor();
    const QPoint center = text->mapToGlobal(text->rect().center());
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QString::number(center.x()), QString::number(center.y()),
                      QStringLiteral("click"), QStringLiteral("1") }),
        0);
    EXPECT_TRUE(waitUntil([&] { return text->isAncestorOf(QApplication::focusWidget()); }, 10000));
    EXPECT_TRUE(typeText(QStringLiteral("Check the gift card first.")));
    EXPECT_TRUE(waitUntil([&] { return editor->isDirty(); }, 10000));
    return self.shell().window;
}

// An SOP whose sop.json gives way to a folder, the keyboard in its title.
QWidget *sopThatCannotSave(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    const Session session = writeSOPRecording(QStringLiteral("20261212-201500-5a6b7c8d"),
        sopWithSteps(QStringLiteral("Refund an order"),
            { QStringLiteral("Open the order"), QStringLiteral("Click Refund"), QStringLiteral("Confirm") }));
    EXPECT_TRUE(self.shell().shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *editor = qobject_cast<SOPDetailView *>(self.shell().browser->detail()->currentScreen());
    EXPECT_NE(editor, nullptr);
    if (!editor)
        return self.shell().window;
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    QLineEdit *title = editor->editForm()->titleField();
    const QPoint center = title->mapToGlobal(title->rect().center());
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("mousemove"), QString::number(center.x()), QString::number(center.y()),
                      QStringLiteral("click"), QStringLiteral("1") }),
        0);
    EXPECT_TRUE(waitUntil([&] { return title->hasFocus(); }, 10000));
    const QString json = session.filePath(QStringLiteral("sop.json"));
    EXPECT_TRUE(QFile::remove(json));
    EXPECT_TRUE(QDir().mkdir(json));
    EXPECT_TRUE(pressKeys({ QStringLiteral("End") }));
    return self.shell().window;
}

// Install Chrome Helper's sheet over the main window, a host beside it and an id typed.
QWidget *installSheet(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    self.folder = std::make_unique<QTemporaryDir>();
    const QString host = self.folder->filePath(QStringLiteral("tandrel-native-host"));
    QFile file(host);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    auto *sheet = new BrowserCompanionInstallSheet(self.shell().window, [host] { return host; });
    self.sheet.reset(sheet);
    sheet->show();
    EXPECT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }, 10000));
    // The manifests go to a home of the test's own.
    qputenv("HOME", QFile::encodeName(self.folder->path()));
    sheet->idField()->setFocus();
    EXPECT_TRUE(waitUntil([&] { return sheet->idField()->hasFocus(); }, 10000));
    sheet->idField()->selectAll();
    EXPECT_TRUE(typeText(QStringLiteral("abcdefghijklmnopabcdefghijklmnop")));
    sheet->primaryButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return sheet->primaryButton()->hasFocus(); }, 10000));
    return sheet;
}

// Publish to GitHub for a saved skill, where no `gh` is installed.
QWidget *publishSheet(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    Skill skill;
    skill.metadata.slug = QStringLiteral("refund-helper");
    skill.metadata.name = QStringLiteral("Refund helper");
    skill.body = QStringLiteral("---\nname: refund-helper\n---\n\n# Refund helper\n");
    SkillStore::save(skill);
    auto *sheet = new PublishToGitHubSheet(skill, {}, self.shell().window);
    self.sheet.reset(sheet);
    sheet->show();
    EXPECT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }, 10000));
    sheet->repoNameField()->setFocus();
    EXPECT_TRUE(waitUntil([&] { return sheet->repoNameField()->hasFocus(); }, 10000));
    sheet->repoNameField()->selectAll();
    EXPECT_TRUE(typeText(QStringLiteral("refund-helper")));
    sheet->primaryButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return sheet->primaryButton()->hasFocus(); }, 10000));
    return sheet;
}

TEST_P(OutcomesAnnouncedX11Test, HeardAfterTheBurstWithNoFocusEventBefore)
{
    const Outcome &c = GetParam();
    if (std::string(c.what).find("Publish") != std::string::npos
        && QProcess::execute(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("command -v gh") })
            == 0)
        GTEST_SKIP() << "gh is installed here";
    QWidget *window = c.prepare(*this);
    ASSERT_FALSE(HasFailure());
    QWidget *focusBefore = QApplication::focusWidget();
    ASSERT_NE(focusBefore, nullptr);

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), heardTypes));
    ASSERT_TRUE(listener.catchUp(window));
    // A dialog the outcome brings up (the SOP's Recovery Notice) runs its own
    // event loop: it is left up a moment, for its events to come, then closed.
    int modalTicks = 0;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || sheet.get() == box) {
            modalTicks = 0;
            return;
        }
        if (++modalTicks >= 15)
            box->reject();
    });
    answerer.start(100);
    // Where the keys go when the outcome is heard: a screen that disabled the
    // person's control has put them on the nearest one by then.
    QString focusedWhenHeard;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (Announcer *announcer : top->findChildren<Announcer *>())
            QObject::connect(announcer, &Announcer::announced, &answerer, [&] {
                if (QWidget *focus = QApplication::focusWidget()) {
                    if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus))
                        focusedWhenHeard = accessible->text(QAccessible::Name);
                }
            });
    }
    ASSERT_TRUE(pressKeys(c.keys));
    const auto announced = [&] {
        for (const AccessibleEvent &event : listener.events()) {
            if (isAnnouncement(event) && c.heard(event.name))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(announced, 20000)) << listener.describe().toStdString();
    const QList<AccessibleEvent> events = settledEvents(listener, QApplication::activeWindow());
    qsizetype at = -1;
    for (qsizetype index = 0; index < events.size(); ++index) {
        if (isAnnouncement(events[index]) && c.heard(events[index].name))
            at = index;
    }
    ASSERT_GE(at, 0);
    std::string trace;
    for (const AccessibleEvent &event : events)
        trace += (event.type + " " + QString::number(event.detail1) + " [" + event.role + " \"" + event.name
            + "\"]\n")
                     .toStdString();

    // Right before it, no control but the person's own took the focus.
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(focusBefore);
    const QStringList ownNames { c.focusedName, own ? own->text(QAccessible::Name) : QString(),
        focusedWhenHeard };
    for (qsizetype index = at - 1; index >= 0; --index) {
        const AccessibleEvent &event = events[index];
        if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1) {
            EXPECT_TRUE(ownNames.contains(event.name)) << "a focus event before the outcome:\n" << trace;
            break;
        }
    }
    // After it, nothing of the burst (controls disabled or enabled) until a
    // window the outcome opens, if any, shows.
    QString opened;
    for (qsizetype index = at + 1; index < events.size() && opened.isEmpty(); ++index) {
        const AccessibleEvent &event = events[index];
        if (event.type == QStringLiteral("object:state-changed:showing")
            && (event.role == QStringLiteral("dialog") || event.role == QStringLiteral("alert")))
            opened = event.name;
        EXPECT_FALSE(event.type == QStringLiteral("object:state-changed:enabled")
            || event.type == QStringLiteral("object:state-changed:sensitive"))
            << "the burst goes on after the outcome:\n"
            << trace;
    }
    if (c.focusedName.isEmpty() && opened.isEmpty()) {
        EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomesAnnouncedX11Test,
    ::testing::Values(Outcome { "skill saved with Ctrl+S", skillWithEdits, { QStringLiteral("ctrl+s") },
                          [](const QString &name) { return name == QStringLiteral("Saved"); }, QString() },
        Outcome { "SOP save fails while typing its title", sopThatCannotSave, { QStringLiteral("x") },
            [](const QString &name) { return name.startsWith(QStringLiteral("Couldn't save the SOP: ")); },
            QString() },
        Outcome { "Install Chrome Helper's result", installSheet, { QStringLiteral("space") },
            [](const QString &name) { return name.startsWith(QStringLiteral("Installed. ")); },
            QStringLiteral("Done") },
        Outcome { "Publish without the GitHub CLI", publishSheet, { QStringLiteral("space") },
            [](const QString &name) {
                return name.startsWith(QStringLiteral("GitHub CLI (`gh`) is not available"));
            },
            QStringLiteral("Publish") }));

// Each number of the countdown, read by a screen reader that reads a
// notification's name only a second and a half after it appeared: still
// "3" with the hint, "2", "1", since each is an object of its own.
TEST_F(OutcomesAnnouncedX11Test, TheCountdownsNumbersUnderALaggingReader)
{
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"),
            QStringLiteral("object:property-change:accessible-name") },
        1500));
    // Events flow to the listener before the countdown starts.
    ASSERT_TRUE(listener.catchUp(app.window));
    QAction *record = app.window->captureMenu()->actionTitled(QStringLiteral("Record Workflow"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    CaptureCoordinator &coordinator = *app.shell.coordinator();
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000));
    QStringList heard;
    const QStringList expected { QStringLiteral("3. ") + RecordingCountdownOverlay::hintText(),
        QStringLiteral("2"), QStringLiteral("1") };
    waitUntil(
        [&] {
            heard.clear();
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event))
                    heard << event.name;
            }
            return heard.size() >= expected.size();
        },
        30000);
    EXPECT_EQ(heard, expected) << listener.describe().toStdString();
    coordinator.stop();
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
