#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleTextWalk.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TypedKeys.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Terminal/EmbeddedTerminalController.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

// What a screen reader gets when it reads a text piece by piece (character,
// word, sentence, line) from any field: every question answered at once,
// each answer the text it says it is. Qt's own answers froze the whole
// application for the word at the end of a field, and made Orca read the
// new skill's "Untitled Skill" as "Untitled Skil".
namespace {

using namespace tandrel::test;

// Texts whose pieces are hard to find: none at all, no word in it, letters
// beyond ASCII, characters of two UTF-16 units and letters with their marks,
// several lines and sentences.
struct Sample
{
    const char *label;
    const char *utf8;
};

const Sample samples[] = {
    { "empty", "" },
    { "spaces only", "    " },
    { "punctuation only", "...,;!? -- ()" },
    { "two words", "Untitled Skill" },
    { "spaces around", "  lead and trail  " },
    { "beyond ASCII", "Größe café naïve — déjà vu." },
    { "surrogate pairs and marks",
        "smile \xF0\x9F\x99\x82 clef \xF0\x9D\x84\x9E e\xCC\x81t\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" },
    { "lines and sentences", "First line. Second sentence!\n\nThird line, after a blank one\nlast" },
};

class ReadableWidgetsTextsX11Test : public ActiveShellTest
{
protected:
    // The walk over every text element shown, its faults under `label`.
    QStringList walkFaults(const QString &label, TextWalk *walked = nullptr)
    {
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        const std::optional<TextWalk> walk = walkAccessibleTexts(QCoreApplication::applicationPid());
        if (!walk)
            return { label + QStringLiteral(": the walk over the texts did not end") };
        if (walked)
            *walked = *walk;
        QStringList faults;
        for (const QString &fault : walk->faults)
            faults << label + QStringLiteral(": ") + fault;
        return faults;
    }

    void openNewSkill()
    {
        QAction *screen = app.window->navigateAction(QStringLiteral("Skills Library"));
        ASSERT_NE(screen, nullptr);
        screen->trigger();
        SkillsHomeView *skills = app.browser->skillsHome();
        ASSERT_TRUE(waitUntil([&] { return skills->isVisible(); }, 15000));
        skills->list()->newSkillButton()->click();
        ASSERT_TRUE(waitUntil([&] { return skills->editor() && skills->editor()->isVisible(); }, 15000));
    }
};

// The new skill's name as the red team's Orca read it: the line at the caret,
// put together run by run, is the whole name; and no question about it or
// any other field shown hangs or gets a wrong answer.
TEST_F(ReadableWidgetsTextsX11Test, TheNewSkillsNameIsReadWhole)
{
    openNewSkill();
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("new skill"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    ASSERT_TRUE(walk.linesRead.contains(QStringLiteral("text:Name"))) << walk.asked.join('\n').toStdString();
    EXPECT_EQ(walk.linesRead.value(QStringLiteral("text:Name")).toStdString(), "Untitled Skill");
}

// Every field of the skill editor that takes text, found by the walk over
// the window's widgets (a field added later is met here too), holds each
// sample in turn and is asked everything.
TEST_F(ReadableWidgetsTextsX11Test, EveryFieldAnswersEveryPieceOfEveryKindOfText)
{
    openNewSkill();
    QStringList faults;
    QStringList filled;
    for (const Sample &sample : samples) {
        const QString text = QString::fromUtf8(sample.utf8);
        filled.clear();
        for (QLineEdit *field : app.window->findChildren<QLineEdit *>()) {
            if (field->isVisible() && !field->isReadOnly()
                && field->objectName() != QLatin1String("qt_spinbox_lineedit")) {
                field->setText(text);
                filled << QStringLiteral("line edit ") + field->accessibleName();
            }
        }
        for (QPlainTextEdit *editor : app.window->findChildren<QPlainTextEdit *>()) {
            if (editor->isVisible() && !editor->isReadOnly()) {
                editor->setPlainText(text);
                filled << QStringLiteral("plain text ") + editor->accessibleName();
            }
        }
        for (QTextEdit *editor : app.window->findChildren<QTextEdit *>()) {
            if (editor->isVisible() && !editor->isReadOnly()) {
                editor->setPlainText(text);
                filled << QStringLiteral("rich text ") + editor->accessibleName();
            }
        }
        TextWalk walk;
        faults << walkFaults(QString::fromLatin1(sample.label), &walk);
        // Something was asked: the fields filled are on the bus.
        EXPECT_GE(walk.asked.size(), 2) << sample.label << "\n" << walk.asked.join('\n').toStdString();
    }
    EXPECT_GE(filled.size(), 2) << filled.join('\n').toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// The terminal's screen, which Tandrel itself exposes as text, showing the
// samples as a program printed them.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalAnswersEveryPieceOfWhatItShows)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("start.command"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("printf '%s\\n' ");
    for (const Sample &sample : samples) {
        // One argument each, quoted for the shell that runs the script.
        file.write("'" + QByteArray(sample.utf8).replace('\n', ' ').replace('\'', "") + "' ");
    }
    file.write("'the end'\n");
    // clock: the tool runs until the terminal ends it
    file.write("sleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(
        script, QStringLiteral("Claude Interview"), QStringLiteral("Pieces of text"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return window->isActiveWindow()
                && window->controller()->terminalView()->screenText().contains(QStringLiteral("the end"));
        },
        20000));
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("terminal"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(walk.asked.filter(QStringLiteral("terminal:")).size() >= 1)
        << walk.asked.join('\n').toStdString();
    window->close();
}

// Tab onto a field that holds text: the field selects it, and a reader is
// told the field has the focus before it hears of the selection (heard the
// other way, Orca moved to the field silently and dropped the focus).
TEST_F(ReadableWidgetsTextsX11Test, TabOntoAFieldTellsItsFocusBeforeItsSelection)
{
    QAction *screen = app.window->navigateAction(QStringLiteral("Skills Library"));
    ASSERT_NE(screen, nullptr);
    screen->trigger();
    SkillsListView *list = app.browser->skillsHome()->list();
    QLineEdit *filter = list->filterField();
    ASSERT_TRUE(waitUntil([&] { return filter->isVisible(); }, 15000));
    filter->setText(QStringLiteral("skill"));
    filter->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return filter->hasFocus(); }, 10000));
    // Off the field by Tab, and back onto it by Shift+Tab.
    ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
    ASSERT_TRUE(waitUntil([&] { return !filter->hasFocus(); }, 10000));

    QWidget *marks = app.window->centralWidget();
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:focused"), QStringLiteral("object:text-selection-changed"),
            QStringLiteral("object:text-caret-moved") }));
    ASSERT_TRUE(listener.catchUp(marks) || listener.catchUp(marks));
    ASSERT_TRUE(pressKeys({ QStringLiteral("shift+Tab") }));
    ASSERT_TRUE(waitUntil([&] { return filter->hasFocus() && filter->hasSelectedText(); }, 10000));
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.name == QStringLiteral("Filter skills"))
            heard << event.type + QStringLiteral(" ") + QString::number(event.detail1);
    }
    ASSERT_FALSE(heard.isEmpty()) << listener.describe().toStdString();
    EXPECT_EQ(heard.first().toStdString(), "object:state-changed:focused 1")
        << heard.join('\n').toStdString();
    // The selection is still told, after.
    EXPECT_FALSE(heard.filter(QStringLiteral("object:text-selection-changed")).isEmpty())
        << heard.join('\n').toStdString();
}

} // namespace
