#include "Capture/CaptureCoordinator.h"
#include "Documents/SOPEditorModel.h"
#include "Library/CompletedRecording.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AnnouncementsOut.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/PointerClick.h"
#include "Support/RefundHelperSkill.h"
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
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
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
    // Shown with its text: its own showing names it.
    auto *marker = new QLabel(mark, window);
    marker->setGeometry(0, 0, 1, 1);
    marker->show();
    QList<AccessibleEvent> events;
    EXPECT_TRUE(waitUntil(
        [&] {
            events = listener.events();
            for (qsizetype index = 0; index < events.size(); ++index) {
                if (events[index].data == mark || events[index].name == mark) {
                    events = events.mid(0, index);
                    return true;
                }
            }
            return false;
        },
        20000))
        << "the marker shown after the announcements was heard";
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

    // An environment variable set for this test only.
    void setForTheTest(const char *name, const QByteArray &value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(
                name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

protected:
    void TearDown() override
    {
        sheet.reset();
        for (auto entry = m_saved.cbegin(); entry != m_saved.cend(); ++entry) {
            if (entry.value())
                qputenv(entry.key().constData(), *entry.value());
            else
                qunsetenv(entry.key().constData());
        }
        ActiveShellTest::TearDown();
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> m_saved;
};

// A PATH with every program of this one but `gh`: links to each, in a folder of the test's own.
QByteArray pathWithout(const QString &program, const QString &folder)
{
    QSet<QString> linked;
    for (const QString &directory :
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const QFileInfo &entry : QDir(directory).entryInfoList(QDir::Files | QDir::Executable)) {
            if (entry.fileName() == program || linked.contains(entry.fileName()))
                continue;
            linked.insert(entry.fileName());
            QFile::link(entry.absoluteFilePath(), QDir(folder).filePath(entry.fileName()));
        }
    }
    return QFile::encodeName(folder);
}

// A sheet over the main window, a field of it given the text as typed and
// the keys on its primary button.
QWidget *sheetWithTypedField(OutcomesAnnouncedX11Test &self, QDialog *sheet, QLineEdit *field,
    QAbstractButton *primary, const QString &text)
{
    self.sheet.reset(sheet);
    sheet->show();
    EXPECT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }, 10000));
    field->setFocus();
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }, 10000));
    field->selectAll();
    EXPECT_TRUE(typeText(text));
    primary->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(waitUntil([&] { return primary->hasFocus(); }, 10000));
    return sheet;
}

// A skill's text with a typed line, the keyboard in it.
QWidget *skillWithEdits(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    saveRefundHelperSkill(true);
    LibraryModel *library = self.shell().browser->library();
    library->reload();
    EXPECT_TRUE(library->navigate(LibrarySelection::skill("refund-helper")));
    SkillEditorView *editor = self.shell().browser->skillsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->fileEditor()->isVisible(); }));
    QWidget *text = editor->fileEditor();
    EXPECT_TRUE(clickWithPointer(text));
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
    EXPECT_TRUE(clickWithPointer(title));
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
    // The manifests go to a home of the test's own.
    self.setForTheTest("HOME", QFile::encodeName(self.folder->path()));
    auto *sheet = new BrowserCompanionInstallSheet(self.shell().window, [host] { return host; });
    return sheetWithTypedField(self, sheet, sheet->idField(), sheet->primaryButton(),
        QStringLiteral("abcdefghijklmnopabcdefghijklmnop"));
}

// Publish to GitHub for a saved skill, on a PATH without `gh`.
QWidget *publishSheet(ActiveShellTest &test)
{
    auto &self = static_cast<OutcomesAnnouncedX11Test &>(test);
    self.folder = std::make_unique<QTemporaryDir>();
    self.setForTheTest("PATH", pathWithout(QStringLiteral("gh"), self.folder->path()));
    const Skill skill = saveRefundHelperSkill();
    auto *sheet = new PublishToGitHubSheet(skill, {}, self.shell().window);
    return sheetWithTypedField(
        self, sheet, sheet->repoNameField(), sheet->primaryButton(), QStringLiteral("refund-helper"));
}

TEST_P(OutcomesAnnouncedX11Test, HeardAfterTheBurstWithNoFocusEventBefore)
{
    const Outcome &c = GetParam();
    QWidget *window = c.prepare(*this);
    ASSERT_FALSE(HasFailure());
    // What setting the scene announced is out before the keys: one still
    // waiting would be heard joined with the outcome.
    ASSERT_TRUE(announcementsOut());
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
    // Everything heard from here on came after the press.
    const qsizetype pressedAt = listener.events().size();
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
    // The notice's place as a reader reads it. Orca speaks a notification
    // inside a dialog after the dialog's title and every label in it that
    // labels nothing: a sheet's whole text again, and its result twice, as
    // the status line showing it and as the notice.
    QStringList above;
    bool found = false;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QWidget *widget : top->findChildren<QWidget *>()) {
            QAccessibleInterface *notice = QAccessible::queryAccessibleInterface(widget);
            if (found || !notice || notice->role() != QAccessible::Notification
                || notice->text(QAccessible::Name) != events[at].name)
                continue;
            found = true;
            for (QAccessibleInterface *up = notice->parent(); up; up = up->parent()) {
                if (up->role() == QAccessible::Dialog)
                    above << QStringLiteral("dialog \"") + up->text(QAccessible::Name) + QLatin1Char('"');
            }
        }
    }
    EXPECT_TRUE(found) << "no notice named \"" << events[at].name.toStdString() << "\"";
    EXPECT_TRUE(above.isEmpty()) << "the notice is read inside " << above.join(", ").toStdString();
    std::string trace;
    for (const AccessibleEvent &event : events)
        trace += (event.type + " " + QString::number(event.detail1) + " [" + event.role + " \"" + event.name
            + "\"]\n")
                     .toStdString();

    // Between the press and the outcome, no control but the person's own (or
    // the one the case names) took the focus, not even for a moment: a flick
    // to another control and back is heard by a reader as a move, so every
    // focus event in between counts, not only the last. Where the focus
    // happened to be when the outcome was heard is no proof (it is by
    // construction the last focus event's target).
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(focusBefore);
    QStringList ownNames { own ? own->text(QAccessible::Name) : QString() };
    if (!c.focusedName.isEmpty())
        ownNames << c.focusedName;
    EXPECT_TRUE(c.focusedName.isEmpty() || focusedWhenHeard == c.focusedName)
        << "the keys were on \"" << focusedWhenHeard.toStdString() << "\" when the outcome was heard";
    for (qsizetype index = std::min(pressedAt, at); index < at; ++index) {
        const AccessibleEvent &event = events[index];
        if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1) {
            EXPECT_TRUE(ownNames.contains(event.name)) << "a focus event before the outcome:\n" << trace;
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
            // The failure locks the editor until its recovery is resolved:
            // the keys go to the control that resolves it, nowhere else.
            QStringLiteral("Review SOP recovery notice") },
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
    EXPECT_TRUE(waitUntil(
        [&] {
            heard.clear();
            for (const AccessibleEvent &event : listener.events()) {
                if (isAnnouncement(event))
                    heard << event.name;
            }
            return heard.size() >= expected.size();
        },
        30000))
        << "every count of the countdown was heard";
    EXPECT_EQ(heard, expected) << listener.describe().toStdString();
    coordinator.stop();
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
