#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleTextWalk.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/TypedKeys.h"
#include "UI/Access/BoundedText.h"
#include "UI/Access/ReaderKeysFirst.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"
#include "UI/Terminal/EmbeddedTerminalController.h"
#include "UI/Terminal/EmbeddedTerminalWindow.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <numeric>
#include <optional>
#include <random>
#include <set>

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
    { "emoji, a family, flags and wide letters",
        "Deploy \xF0\x9F\x9A\x80\xF0\x9F\x9A\x80 helper "
        "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xF0\x9F\x87\xAC\xF0\x9F\x87\xA7 "
        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xF0\x9D\x94\x98 end" },
    // Every line end a file may hold: each widget says which end its lines.
    { "line ends of every kind",
        "#!/bin/sh\recho one\nCRLF line\r\nLF then CR\n\rsep\xE2\x80\xA8" "after LS\npara\xE2\x80\xA9" "after PS\n"
        "\ttabbed \xF0\x9F\x9A\x80 \xE6\xBC\xA2\xE5\xAD\x97\r" },
};

// Texts made from pieces that count differently in characters, UTF-16
// units and graphemes (emoji with skin tones, families joined by ZWJ,
// flags, letters outside the BMP, marks, CJK, right-to-left words), in an
// order no one picked: each seed gives new neighbours to the same pieces.
QStringList generatedTexts(unsigned seed, int count)
{
    const QStringList pools[] = {
        { QStringLiteral("deploy"), QStringLiteral("helper"), QStringLiteral("Skill"), QStringLiteral("x") },
        { QString::fromUtf8("\xF0\x9F\x9A\x80"), QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"),
            QString::fromUtf8("\xF0\x9D\x94\x98"), QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"),
            QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB") },
        { QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("n\xCC\x83\xCC\x83"),
            QString::fromUtf8("\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB") },
        { QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"), QString::fromUtf8("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4") },
        { QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7") },
        { QStringLiteral("."), QStringLiteral("!"), QString::fromUtf8("\xE2\x80\xA6") },
        { QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\n\r"),
            QString(QChar::LineSeparator), QString(QChar::ParagraphSeparator), QStringLiteral("\t") },
    };
    std::mt19937 random(seed);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        const int pieces = 2 + int(random() % 5);
        for (int piece = 0; piece < pieces; ++piece) {
            const QStringList &pool = pools[random() % std::size(pools)];
            parts << pool.at(int(random() % pool.size()));
        }
        parts << QStringLiteral("end");
        texts << parts.join(QLatin1Char(' '));
    }
    return texts;
}

// One line of generated pieces (no line ends), long enough that its pieces
// are found a stretch at a time.
QString longLine(unsigned seed)
{
    QString text;
    for (const QString &piece : generatedTexts(seed, 400))
        text += QString(piece).replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]")), QStringLiteral(" "));
    return text;
}

// A paragraph long enough to wrap in any editor of the window.
QString longParagraph()
{
    QString text;
    for (int i = 0; text.size() < 420; ++i)
        text += QStringLiteral("Review note %1 says the helper \U0001F680 should wait. ").arg(i);
    return text.trimmed() + QStringLiteral("\nA short last line.");
}

class ReadableWidgetsTextsX11Test : public ActiveShellTest
{
protected:
    // The walk over every text element shown, its faults under `label`.
    QStringList walkFaults(const QString &label, TextWalk *walked = nullptr)
    {
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        // Every character of every field filled is asked where it stands, over the bus: a long
        // paragraph in all of them takes minutes on a loaded machine.
        const std::optional<TextWalk> walk = walkAccessibleTexts(QCoreApplication::applicationPid(), 240000);
        if (!walk)
            return { label + QStringLiteral(": the walk over the texts did not end") };
        if (walked)
            *walked = *walk;
        QStringList faults;
        for (const QString &fault : walk->faults)
            faults << label + QStringLiteral(": ") + fault;
        return faults;
    }

    // Shows `terminal` and starts `listener` on the text changes this program tells.
    void showHeard(TerminalEmulatorWidget &terminal, const QString &title, AccessibleEventListener &listener,
        const QStringList &events = { QStringLiteral("object:text-changed") })
    {
        terminal.setWindowTitle(title);
        terminal.show();
        ASSERT_TRUE(tandrel::test::waitUntilExposed(&terminal));
        ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), events));
        QWidget *marks = app.window->centralWidget();
        ASSERT_TRUE(listener.catchUp(marks) || listener.catchUp(marks));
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
    QList<QPair<QString, QString>> texts;
    for (const Sample &sample : samples)
        texts.append({ QString::fromLatin1(sample.label), QString::fromUtf8(sample.utf8) });
    for (const QString &text : generatedTexts(75, 2))
        texts.append({ QStringLiteral("generated [") + text + QStringLiteral("]"), text });
    texts.append({ QStringLiteral("a wrapped paragraph"), longParagraph() });
    texts.append({ QStringLiteral("a long line"), longLine(75) });
    for (const auto &[label, text] : texts) {
        filled.clear();
        // The file text first: the skill's fields follow its front matter.
        for (QsciScintilla *editor : app.window->findChildren<QsciScintilla *>()) {
            if (editor->isVisible() && !editor->isReadOnly()) {
                editor->setText(text);
                filled << QStringLiteral("code ") + editor->accessibleName();
            }
        }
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
        faults << walkFaults(label, &walk);
        // Something was asked: the fields filled are on the bus.
        EXPECT_GE(walk.asked.size(), 2) << label.toStdString() << "\n" << walk.asked.join('\n').toStdString();
        // A field's line, read run by run as Orca reads it, is all of it.
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t'))) {
            EXPECT_EQ(walk.linesRead.value(QStringLiteral("text:Name")).toStdString(), text.toStdString())
                << label.toStdString();
        }
    }
    EXPECT_GE(filled.size(), 2) << filled.join('\n').toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

// A name with emoji in it, as the red team's Orca read it ("Deploy 🚀🚀
// help."): offsets count characters, as AT-SPI does, so the line read at the
// caret is the whole name, and a letter typed after it is told where it is.
TEST_F(ReadableWidgetsTextsX11Test, ANameWithEmojiIsReadWholeAndItsEditsToldInCharacters)
{
    openNewSkill();
    QLineEdit *name = nullptr;
    for (QLineEdit *field : app.window->findChildren<QLineEdit *>()) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
        if (field->isVisible() && iface && iface->text(QAccessible::Name) == QStringLiteral("Name"))
            name = field;
    }
    ASSERT_NE(name, nullptr);
    const QString text = QString::fromUtf8("Deploy \xF0\x9F\x9A\x80\xF0\x9F\x9A\x80 helper");
    name->setText(text);
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("emoji name"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_EQ(walk.linesRead.value(QStringLiteral("text:Name")).toStdString(), text.toStdString());

    name->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return name->hasFocus(); }, 10000));
    name->end(false);
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:text-changed:insert"), QStringLiteral("object:text-caret-moved") }));
    QWidget *marks = app.window->centralWidget();
    ASSERT_TRUE(listener.catchUp(marks) || listener.catchUp(marks));
    ASSERT_TRUE(typeText(QStringLiteral("s")));
    ASSERT_TRUE(waitUntil([&] { return name->text().endsWith(QStringLiteral("helpers")); }, 10000));
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.name == QStringLiteral("Name"))
            heard << event.type + QStringLiteral(" ") + QString::number(event.detail1);
    }
    // 16 characters (18 UTF-16 units) before the new one, 17 after it.
    EXPECT_TRUE(heard.contains(QStringLiteral("object:text-changed:insert 16"))) << heard.join('\n').toStdString();
    EXPECT_EQ(heard.filter(QStringLiteral("caret")).value(heard.filter(QStringLiteral("caret")).size() - 1)
                  .toStdString(),
        "object:text-caret-moved 17")
        << heard.join('\n').toStdString();
}

// The skill's file text (a Scintilla editor) as Orca's flat review reads it:
// asked about its whole text and its end (QScintilla's own interface took
// the application down there), every line read whole, and a letter typed
// after emoji told in characters where it went and where the caret is.
TEST_F(ReadableWidgetsTextsX11Test, TheCodeEditorIsReadWholeAndItsEditsToldInCharacters)
{
    openNewSkill();
    QsciScintilla *editor = nullptr;
    for (QsciScintilla *each : app.window->findChildren<QsciScintilla *>()) {
        if (each->isVisible() && each->accessibleName() == QStringLiteral("File text"))
            editor = each;
    }
    ASSERT_NE(editor, nullptr);
    const QString text = QString::fromUtf8("# Deploy \xF0\x9F\x9A\x80\xF0\x9F\x9A\x80 helper\n"
                                           "\xE6\xBC\xA2\xE5\xAD\x97 line two\n\tlast");
    editor->setText(text);
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("file text"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(walk.asked.contains(QStringLiteral("text:File text (%1)").arg(text.toUcs4().size())))
        << walk.asked.join('\n').toStdString();

    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 10000));
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
        static_cast<unsigned long>(editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0UL)));
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:text-changed:insert"), QStringLiteral("object:text-caret-moved") }));
    QWidget *marks = app.window->centralWidget();
    ASSERT_TRUE(listener.catchUp(marks) || listener.catchUp(marks));
    ASSERT_TRUE(typeText(QStringLiteral("s")));
    ASSERT_TRUE(waitUntil([&] { return editor->text(0).endsWith(QStringLiteral("helpers\n")); }, 10000));
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.name == QStringLiteral("File text"))
            heard << event.type + QStringLiteral(" ") + QString::number(event.detail1);
    }
    // 18 characters (20 UTF-16 units, 24 bytes) before the new one, 19 after it.
    EXPECT_TRUE(heard.contains(QStringLiteral("object:text-changed:insert 18"))) << heard.join('\n').toStdString();
    EXPECT_EQ(heard.filter(QStringLiteral("caret")).value(heard.filter(QStringLiteral("caret")).size() - 1)
                  .toStdString(),
        "object:text-caret-moved 19")
        << heard.join('\n').toStdString();
}

// A paragraph that wraps is read a screen line at a time, as the editor
// shows it (Orca read all 340 characters again on every Down): in a plain
// and a rich text editor, narrow enough to wrap it.
TEST_F(ReadableWidgetsTextsX11Test, AWrappedParagraphIsReadLineByLineAsShown)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Wrapped texts"));
    auto *plain = new QPlainTextEdit(&window);
    plain->setAccessibleName(QStringLiteral("Plain notes"));
    auto *rich = new QTextEdit(&window);
    rich->setAccessibleName(QStringLiteral("Rich notes"));
    plain->setGeometry(0, 0, 260, 300);
    rich->setGeometry(270, 0, 260, 300);
    window.resize(540, 310);
    const QString text = longParagraph();
    plain->setPlainText(text);
    rich->setPlainText(text);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && plain->isVisible(); }, 10000));
    for (QWidget *editor : { static_cast<QWidget *>(plain), static_cast<QWidget *>(rich) }) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor);
        ASSERT_NE(iface, nullptr);
        QAccessibleTextInterface *read = iface->textInterface();
        ASSERT_NE(read, nullptr);
        // The caret in the first paragraph's second screen line.
        read->setCursorPosition(0);
        int start = -1;
        int end = -1;
        const QString first = read->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        EXPECT_EQ(start, 0);
        EXPECT_GT(end, 10);
        EXPECT_LT(end, 100) << "the first line is the whole paragraph: " << first.toStdString();
        const QString second = read->textAfterOffset(0, QAccessible::LineBoundary, &start, &end);
        EXPECT_FALSE(second.isEmpty());
        EXPECT_TRUE(text.contains(first + second)) << (first + "|" + second).toStdString();
    }
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("wrapped"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    EXPECT_TRUE(walk.asked.filter(QStringLiteral("notes")).size() >= 2) << walk.asked.join('\n').toStdString();
    const QString plainLine = walk.linesRead.value(QStringLiteral("text:Plain notes"));
    EXPECT_FALSE(plainLine.isEmpty());
    EXPECT_LT(plainLine.size(), 100) << plainLine.toStdString();
}

// The terminal's caret on a line of wide characters: the cursor on the
// space after seven double-width letters (column 14) is at character 7.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalsCaretStandsWhereItsCursorIsAmongWideLetters)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("start.command"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("printf '\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 end"
               " \xF0\x9F\x9A\x80 e\xCC\x81 ok\\r\\033[14C'\n");
    // clock: the tool runs until the terminal ends it
    file.write("sleep 60\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EmbeddedTerminalWindow *window = EmbeddedTerminalWindow::present(
        script, QStringLiteral("Claude Interview"), QStringLiteral("Wide letters"));
    TerminalEmulatorWidget *terminal = window->controller()->terminalView();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(terminal);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->textInterface(), nullptr);
    QAccessibleTextInterface *read = iface->textInterface();
    // The printed line's first character, counted in characters.
    const auto lineStart = [&] {
        const QString screen = terminal->screenText();
        const qsizetype at = screen.indexOf(QString::fromUtf8("\xE6\xBC\xA2"));
        return at < 0 ? -100 : int(screen.left(at).toUcs4().size());
    };
    EXPECT_TRUE(waitUntil(
        [&] { return terminal->screenText().contains(QStringLiteral(" ok")) && read->cursorPosition() == lineStart() + 7; },
        20000))
        << terminal->screenText().toStdString() << " caret " << read->cursorPosition() << " line at "
        << lineStart();
    const int line = lineStart();
    int start = -1;
    int end = -1;
    EXPECT_EQ(read->textAtOffset(-2, QAccessible::CharBoundary, &start, &end).toStdString(), " ");
    EXPECT_TRUE(read->textAtOffset(line + 8, QAccessible::WordBoundary, &start, &end).startsWith(QStringLiteral("end ")));
    EXPECT_EQ(start, line + 8);
    // Where the cell of each character is: the space after seven wide ones
    // starts at column 14, and the cell under it holds it.
    const QRect cell = read->characterRect(line + 7);
    const QRect wide = read->characterRect(line + 6);
    EXPECT_EQ(wide.width(), 2 * cell.width());
    EXPECT_EQ(wide.right() + 1, cell.left());
    EXPECT_EQ(read->offsetAtPoint(cell.center()), line + 7);
    TextWalk walk;
    const QStringList faults = walkFaults(QStringLiteral("wide terminal"), &walk);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    window->close();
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

// Waits until a terminal has told all it shows (output waits to be told
// until it pauses); any other widget tells at once.
bool toldAll(QWidget *widget)
{
    auto *terminal = qobject_cast<TerminalEmulatorWidget *>(widget);
    // Told up to the screen as it is; rows told above it may stay until the
    // next telling.
    return !terminal || waitUntil([&] {
        const QString told = terminal->toldText();
        const QString screen = terminal->screenText();
        const qsizetype above = told.size() - screen.size();
        return !terminal->tellingWaits() && above >= 0 && told.endsWith(screen) && (above == 0 || told.at(above - 1) == QLatin1Char('\n'))
            && terminal->toldCursorOffset() - above == terminal->cursorOffset();
    }, 15000);
}

// The terminal's text changes as a reader keeps them: each insert and
// delete put where it says, over the text told before.
struct HeardScreen
{
    std::u32string model;
    QStringList heard;
    int removed = 0; // characters, over the last events applied
    int inserted = 0;
    int events = 0;
    // Every text told inserted, in order; and how many inserts began inside
    // a row already told, not at a row's start: a reader widens an insert
    // to whole lines and hears that row again. A line feed is heard as a
    // space, and a row never ends in one (the terminal trims them), so the
    // end of a told row is never taken for a row's start.
    QString told;
    int insertsInsideARow = 0;
    // Insertions that reached the end of the text when the caret was then
    // told there but not next, at their end: Orca speaks output no key
    // caused only when the caret stands at the end of the insertion.
    QStringList caretsNotAtOutputsEnd;
    int caretsAtOutputsEnd = 0;
    std::optional<std::pair<size_t, size_t>> lastInsert; // its place and end
    bool insertLast = false;
    // Deletes of text inserted in the same telling (before its caret): a
    // reader still handling the insertion finds it gone and says nothing.
    QStringList takenBackAtOnce;
    std::vector<bool> fresh; // per character of `model`: inserted since the last caret

    // Applies the terminal's events from `first` on; false on a delete of
    // text that is not there.
    bool apply(const QList<AccessibleEvent> &events, qsizetype first)
    {
        removed = inserted = 0;
        for (qsizetype e = first; e < events.size(); ++e) {
            const AccessibleEvent &event = events.at(e);
            if (event.role != QStringLiteral("terminal"))
                continue;
            ++this->events;
            heard << event.type + QStringLiteral(" ") + QString::number(event.detail1) + QStringLiteral(" [")
                    + event.data + QStringLiteral("]");
            const QList<uint> units = event.data.toUcs4();
            const std::u32string text(units.begin(), units.end());
            const size_t at = size_t(event.detail1);
            if (event.type.endsWith(QStringLiteral("caret-moved"))) {
                // A caret past the told text stands in text never told.
                if (lastInsert && at >= model.size() && at >= lastInsert->first) {
                    if (insertLast && lastInsert->second == at)
                        ++caretsAtOutputsEnd;
                    else
                        caretsNotAtOutputsEnd << QStringLiteral("caret %1 after the insertion at %2 to %3")
                                                     .arg(at)
                                                     .arg(lastInsert->first)
                                                     .arg(lastInsert->second);
                }
                lastInsert.reset();
                std::fill(fresh.begin(), fresh.end(), false);
                continue;
            }
            insertLast = event.type.endsWith(QStringLiteral(":insert"));
            if (event.type.endsWith(QStringLiteral(":insert"))) {
                if (at > model.size())
                    return false;
                if (at == model.size())
                    lastInsert = std::make_pair(at, at + text.size());
                if (at > 0 && model[at - 1] != U' ')
                    ++insertsInsideARow;
                told += event.data;
                model.insert(at, text);
                fresh.insert(fresh.begin() + qsizetype(at), text.size(), true);
                inserted += int(text.size());
            } else if (event.type.endsWith(QStringLiteral(":delete"))) {
                if (model.compare(std::min(at, model.size()), text.size(), text) != 0)
                    return false;
                const auto from = fresh.begin() + qsizetype(std::min(at, fresh.size()));
                const auto to = from + qsizetype(std::min(text.size(), size_t(fresh.end() - from)));
                if (std::find(from, to, true) != to)
                    takenBackAtOnce << event.data.left(80);
                fresh.erase(from, to);
                model.erase(at, text.size());
                removed += int(text.size());
            }
        }
        return true;
    }
    QString text() const { return QString::fromStdU32String(model); }
};

// Output that scrolls the terminal, a row at a time, as a program prints
// it: a reader is told each new row as inserted at the end and each row
// gone off the top as removed from the start, never the whole screen
// removed and put back (Orca then skipped most rows).
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalTellsAScrollAsRowsGoneAndRowsNew)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Scrolling"), listener));
    QWidget *marks = app.window->centralWidget();
    const int rows = terminal.rows() + 11;
    for (int row = 1; row <= rows; ++row) {
        terminal.feed("row " + QByteArray::number(row) + " \xE2\x9C\x93 e\xCC\x81\r\n");
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_TRUE(toldAll(&terminal));
    }
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
    QStringList inserted;
    QStringList removed;
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.role != QStringLiteral("terminal"))
            continue;
        heard << event.type + QStringLiteral(" ") + QString::number(event.detail1) + QStringLiteral(" [") + event.data
                + QStringLiteral("]");
        if (event.type.endsWith(QStringLiteral(":insert")))
            inserted << event.data;
        else if (event.type.endsWith(QStringLiteral(":delete"))) {
            removed << event.data;
            EXPECT_EQ(event.detail1, 0) << heard.join('\n').toStdString();
        }
    }
    // Every row inserted once, in order, with its line end; the rows
    // scrolled off removed one at a time from the top, in order, each at the
    // telling after the one it went off in (line ends are heard as spaces).
    QStringList printed;
    QStringList scrolledOff;
    for (int row = 1; row <= rows; ++row) {
        printed << QStringLiteral("row %1 ").arg(row) + QString::fromUtf8("\xE2\x9C\x93 e\xCC\x81");
        if (row <= rows - terminal.rows())
            scrolledOff << printed.back() + QStringLiteral(" ");
    }
    EXPECT_TRUE(terminal.toldText().replace(QLatin1Char('\n'), QLatin1Char(' ')).startsWith(printed.at(rows - terminal.rows())));
    EXPECT_EQ(inserted.join(QString()).toStdString(), (printed.join(QLatin1Char(' ')) + QLatin1Char(' ')).toStdString())
        << heard.join('\n').toStdString();
    EXPECT_EQ(removed.join('|').toStdString(), scrolledOff.join('|').toStdString()) << heard.join('\n').toStdString();
    // Each row told from its own start, the events making the screen.
    HeardScreen screen;
    ASSERT_TRUE(screen.apply(listener.events(), 0)) << screen.heard.join('\n').toStdString();
    EXPECT_EQ(screen.insertsInsideARow, 0) << screen.heard.join('\n').toStdString();
}

// A burst of output rows, as a program prints them: each row's text, whose
// pieces take one or two columns and one or two UTF-16 units, some rows
// wider than the screen.
QStringList burstRows(std::mt19937 &random, int burst, int count, int columns)
{
    const QStringList pieces = { QStringLiteral("word"), QStringLiteral("x"), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"),
        QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("\xF0\x9F\x9A\x80"), QString::fromUtf8("\xE2\x9C\x93"),
        QStringLiteral("-") };
    QStringList rows;
    for (int row = 0; row < count; ++row) {
        QString text = QStringLiteral("b%1r%2").arg(burst).arg(row);
        const int wanted = int(random() % unsigned(columns * 3 / 2));
        while (text.size() < wanted)
            text += pieces.at(int(random() % pieces.size())) + (random() % 3 == 0 ? QStringLiteral(" ") : QString());
        rows << text;
    }
    return rows;
}

QString withoutSpaces(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

QString asHeard(const QString &screen)
{
    return QString(screen).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Bursts of output (a seeded count of rows each, up to several screens, fed
// whole or in pieces as a terminal's reads cut them): every row printed is
// told inserted exactly once, in order, and the inserts and removals, put
// in the places they name, make the screen as it is. A burst longer than the
// screen was told partly as a whole-screen replace: rows that scrolled off
// before a telling were never heard, and others twice.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalTellsEveryRowOfABurstOnceInOrder)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Bursts"), listener,
        { QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved") }));
    QWidget *marks = app.window->centralWidget();
    std::mt19937 random(75);
    QStringList printed;
    for (int burst = 0; burst < 8; ++burst) {
        // Up to two screens of rows, each up to two rows wide: within the
        // rows kept between two tellings.
        const int count = 1 + int(random() % unsigned(terminal.rows() * 2));
        const QStringList rows = burstRows(random, burst, count, terminal.columns());
        printed << rows;
        QByteArray bytes;
        for (const QString &row : rows)
            bytes += row.toUtf8() + "\r\n";
        // Some end on a prompt, a row left unfinished at the cursor.
        if (burst % 4 == 1) {
            bytes += "$ ";
            printed << QStringLiteral("$");
        }
        // Whole, or cut anywhere as reads come (inside a row, a wide letter's
        // bytes), a few rows or screens at a time.
        const bool whole = burst % 2 == 0;
        for (qsizetype at = 0; at < bytes.size();) {
            qsizetype next = bytes.size();
            if (!whole)
                next = std::min(bytes.size(), at + 1 + qsizetype(random() % 3000));
            terminal.feed(bytes.mid(at, next - at));
            at = next;
        }
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_TRUE(toldAll(&terminal));
    }
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
    HeardScreen screen;
    ASSERT_TRUE(screen.apply(listener.events(), 0)) << screen.heard.join('\n').toStdString();
    // Whole rows: each telling begins a row of its own, but for the output
    // after a prompt (two bursts), told with the rows after it.
    EXPECT_LE(screen.insertsInsideARow, 2) << screen.heard.join('\n').toStdString();
    EXPECT_EQ(withoutSpaces(screen.told).toStdString(), withoutSpaces(printed.join(QString())).toStdString())
        << screen.heard.join('\n').toStdString();
    // What was told stays until the next telling: the told text is the
    // screen after the rows that scrolled off since the telling before.
    EXPECT_EQ(screen.takenBackAtOnce.join('\n').toStdString(), "") << screen.heard.join('\n').toStdString();
    EXPECT_EQ(screen.text().toStdString(), asHeard(terminal.toldText()).toStdString());
    EXPECT_TRUE(screen.text().endsWith(asHeard(terminal.screenText())));
    // Output that scrolled the screen ends at the caret, told next.
    EXPECT_EQ(screen.caretsNotAtOutputsEnd.join('\n').toStdString(), "") << screen.heard.join('\n').toStdString();
    EXPECT_GE(screen.caretsAtOutputsEnd, 8) << screen.heard.join('\n').toStdString();

    // Floods longer than the rows kept between two tellings (thousands of
    // rows, one row of 20,000 characters): their last rows (at most a few
    // screens, those kept and those on screen) are told, once, in order,
    // after one line saying how many went before them untold; the screen
    // stays readable as it is. A flood of 2,000 rows was told whole.
    struct Flood
    {
        QString label;
        QStringList rows; // as printed, each ended by a line end
    };
    std::vector<Flood> floods;
    for (const int count : { 2000, 2600 }) {
        Flood flood { QStringLiteral("%1 rows").arg(count), {} };
        for (int row = 0; row < count; ++row)
            flood.rows << QStringLiteral("f%1r%2").arg(count).arg(row);
        floods.push_back(flood);
    }
    {
        QString line;
        for (int i = 0; line.size() < 20000; ++i)
            line += QStringLiteral("w%1 ").arg(i);
        floods.push_back({ QStringLiteral("one row of 20,000 characters"), { line.left(20000) } });
    }
    for (const Flood &flood : floods) {
        listener.clear();
        QByteArray bytes;
        for (const QString &row : flood.rows)
            bytes += row.toUtf8() + "\r\n";
        terminal.feed(bytes);
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_TRUE(toldAll(&terminal));
        ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
        screen.told.clear();
        const int insideBefore = screen.insertsInsideARow;
        ASSERT_TRUE(screen.apply(listener.events(), 0)) << flood.label.toStdString();
        EXPECT_EQ(screen.insertsInsideARow, insideBefore) << flood.label.toStdString();
        EXPECT_EQ(screen.takenBackAtOnce.join('\n').toStdString(), "") << flood.label.toStdString();
        EXPECT_EQ(screen.text().toStdString(), asHeard(terminal.toldText()).toStdString()) << flood.label.toStdString();
        EXPECT_TRUE(screen.text().endsWith(asHeard(terminal.screenText()))) << flood.label.toStdString();
        // The count line stays with the rows told after it.
        EXPECT_TRUE(screen.text().contains(QStringLiteral("lines scrolled past"))) << flood.label.toStdString();
        EXPECT_EQ(screen.caretsNotAtOutputsEnd.join('\n').toStdString(), "") << flood.label.toStdString();
        // The rows the flood takes on screen, a long one wrapped.
        int shownRows = 0;
        for (const QString &row : flood.rows)
            shownRows += std::max<int>(1, int((row.size() + terminal.columns() - 1) / terminal.columns()));
        const QRegularExpressionMatch summed
            = QRegularExpression(QStringLiteral("^\\s*(\\d+) lines scrolled past\\s(.*)$"),
                QRegularExpression::DotMatchesEverythingOption).match(screen.told);
        ASSERT_TRUE(summed.hasMatch()) << flood.label.toStdString() << ": " << screen.told.left(200).toStdString();
        const QString rest = summed.captured(2);
        const int untold = summed.captured(1).toInt();
        // A few screens at most; rows named by their words counted exactly
        // (line ends are heard as spaces).
        EXPECT_LE(withoutSpaces(rest).size(), terminal.rows() * 5 * terminal.columns()) << flood.label.toStdString();
        EXPECT_GE(untold, shownRows - terminal.rows() * 5) << flood.label.toStdString();
        if (flood.rows.size() > 1) {
            const qsizetype named = rest.count(QRegularExpression(QStringLiteral("\\bf\\d+r\\d+\\b")));
            EXPECT_EQ(untold + named, flood.rows.size()) << flood.label.toStdString();
        }
        EXPECT_TRUE(withoutSpaces(flood.rows.join(QString())).endsWith(withoutSpaces(rest)))
            << flood.label.toStdString() << ": " << rest.right(200).toStdString();
    }
}

// Seeded output scripts as programs write them: rows of words never repeated,
// begun on a fresh row or after an open prompt, some writes cut inside a row
// and finished a moment later, ending on a line end or a prompt (now or
// later); then a progress row rewritten every 60 ms. A reader rebuilding the
// text from the events hears every word once, and the words of one burst in
// one insertion that ends where the caret is told next (Orca speaks only
// the last of several, and only one ending at the caret). Every answer the
// text interface gave meanwhile is a text and caret that were told (Orca
// read a waiting prompt there, and spoke it twice), and a row rewritten
// all the while is still told within a bound.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalTellsEachBurstOnceAndAnswersOnlyWhatItTold)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Told bursts"), listener,
        { QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved") }));
    QWidget *marks = app.window->centralWidget();
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&terminal)->textInterface();
    ASSERT_NE(text, nullptr);
    QList<std::pair<QString, int>> answers;
    QElapsedTimer sinceToldChanged;
    qint64 longestUntold = 0;
    auto ask = [&] {
        const std::pair<QString, int> answer { asHeard(text->text(0, text->characterCount())), text->cursorPosition() };
        if (answers.isEmpty() || answers.back() != answer) {
            answers.append(answer);
            sinceToldChanged.start();
        }
        if (asHeard(terminal.screenText()) != answer.first)
            longestUntold = std::max(longestUntold, sinceToldChanged.elapsed());
    };
    // The gap between two writes of a program, asking the terminal all the while.
    auto gap = [&](int ms) {
        QElapsedTimer gone;
        gone.start();
        // clock: a program's gap between writes is the input
        while (gone.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // clock: inside the gap
            ask();
        }
    };
    auto feed = [&](const QByteArray &bytes) {
        terminal.feed(bytes);
        ask();
    };
    // The words of each burst: the output, and a prompt written later.
    std::vector<QStringList> bursts;
    std::vector<QStringList> floods;
    for (const unsigned seed : { 1U, 7U }) {
        std::mt19937 random(seed);
        std::mt19937 floodRandom(seed + 100);
        // Eight trials or more, until every start has met every way of
        // writing (whole, cut anywhere, cut inside its first row, paused
        // inside its first row longer than output pauses, or inside its
        // first word longer than a row's quiet).
        std::set<std::pair<bool, int>> met;
        for (int trial = 0; trial < 60 && (trial < 8 || met.size() < 10); ++trial) {
            const QString tag = QStringLiteral("s%1t%2").arg(seed).arg(trial);
            feed("\x1b[2J\x1b[H");
            const bool afterPrompt = random() % 2 == 0;
            if (afterPrompt)
                feed("$ ");
            ASSERT_TRUE(toldAll(&terminal));
            // The prompt waits a while, as it does for the person's command.
            if (afterPrompt)
                gap(150);
            QStringList words;
            QByteArray bytes = afterPrompt ? " " : "";
            // Now and then longer than the screen.
            const int rows = trial % 4 == 3 ? terminal.rows() + 6 : 1 + int(random() % 3);
            for (int row = 0; row < rows; ++row) {
                words << tag + QStringLiteral("r%1a").arg(row) << tag + QStringLiteral("r%1b").arg(row);
                bytes += (words.at(words.size() - 2) + QString::fromUtf8(" \xE6\xBC\xA2 ") + words.back()).toUtf8() + "\r\n";
            }
            const int ending = int(random() % 3);
            const QString prompt = tag + QStringLiteral("P$");
            if (ending == 1) {
                bytes += prompt.toUtf8() + " ";
                words << prompt;
            }
            const int writing = int(random() % 5);
            met.insert({ afterPrompt, writing });
            if (writing == 4) {
                // Inside the first word, paused longer than a row's quiet
                // (within its longest wait): the word is told whole.
                const qsizetype from = afterPrompt ? 2 : 1;
                const qsizetype cut = from + qsizetype(random() % unsigned(bytes.indexOf(' ', from) - from));
                feed(bytes.left(cut));
                gap(450);
                feed(bytes.mid(cut));
            } else if (writing > 0) {
                // Anywhere, or inside the first row (after an open prompt,
                // inside the prompt's row).
                const qsizetype within = writing >= 2 ? bytes.indexOf("\r\n") : bytes.size();
                const qsizetype cut = 1 + qsizetype(random() % unsigned(within - 1));
                feed(bytes.left(cut));
                gap(writing == 3 ? 150 : 20);
                feed(bytes.mid(cut));
            } else {
                feed(bytes);
            }
            bursts.push_back(words);
            if (ending == 2) {
                gap(300 + int(random() % 200));
                feed(prompt.toUtf8() + " ");
                bursts.push_back({ prompt });
            }
            gap(150);
            ASSERT_TRUE(toldAll(&terminal));
            // Now and then a flood over the rows told: a little more, or far
            // more, than the rows kept between two tellings. Rows summed up
            // as scrolled past are not heard; none is heard twice, and the
            // rows told before it are not told again with it.
            if (trial % 4 == 1) {
                // Half a screen told first: most of the screen told when
                // the flood comes.
                QStringList before;
                QByteArray bytes;
                for (int row = 0; row < terminal.rows() / 2; ++row) {
                    before << tag + QStringLiteral("b%1").arg(row);
                    bytes += before.back().toUtf8() + "\r\n";
                }
                feed(bytes);
                bursts.push_back(before);
                gap(150);
                ASSERT_TRUE(toldAll(&terminal));
                // The screen and the rows kept scrolled off, give or take
                // a quarter screen; or three times as many.
                const int kept = terminal.rows() * 5;
                const int quarter = std::max(1, terminal.rows() / 4);
                const int count = floodRandom() % 4 == 0 ? kept * 3 : kept - quarter + int(floodRandom() % unsigned(2 * quarter));
                bytes.clear();
                QStringList rows;
                for (int row = 0; row < count; ++row) {
                    rows << tag + QStringLiteral("f%1").arg(row);
                    bytes += rows.back().toUtf8() + "\r\n";
                }
                feed(bytes);
                floods.push_back(rows);
                gap(150);
                ASSERT_TRUE(toldAll(&terminal));
            }
        }
    }
    // A progress row on a new row, rewritten faster than output pauses.
    feed("x\r\n");
    ASSERT_TRUE(toldAll(&terminal));
    sinceToldChanged.start();
    longestUntold = 0;
    for (int step = 0; step <= 30; ++step) {
        feed("\rdl " + QByteArray::number(step) + "%");
        gap(60);
    }
    const qint64 progressUntold = longestUntold;
    feed("\rdl done\r\n");
    ASSERT_TRUE(toldAll(&terminal));
    ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));

    // The texts and carets told, in order, and each insertion.
    std::u32string model;
    QList<std::pair<QString, int>> told;
    QStringList insertions;
    QStringList sinceCaret; // insertions of the telling under way
    QStringList faults;
    int insertionEnd = -1; // of the last insertion, when it ends the text
    for (const AccessibleEvent &event : listener.events()) {
        if (event.role != QStringLiteral("terminal"))
            continue;
        const QList<uint> units = event.data.toUcs4();
        const std::u32string data(units.begin(), units.end());
        const size_t at = std::min(size_t(event.detail1), model.size());
        if (event.type.endsWith(QStringLiteral("caret-moved"))) {
            told.append({ QString::fromStdU32String(model), event.detail1 });
            if (insertionEnd >= 0 && insertionEnd != event.detail1)
                faults << QStringLiteral("caret %1 told after an insertion ending at %2: %3")
                              .arg(event.detail1).arg(insertionEnd).arg(insertions.back());
            insertionEnd = -1;
            sinceCaret.clear();
        } else if (event.type.endsWith(QStringLiteral(":insert"))) {
            model.insert(at, data);
            insertions << event.data;
            sinceCaret << event.data;
            insertionEnd = at + data.size() == model.size() ? int(model.size()) : -1;
        } else if (event.type.endsWith(QStringLiteral(":delete"))) {
            // Taken back in the telling that told it: a reader never hears it.
            for (const QString &token : event.data.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                if (std::any_of(sinceCaret.cbegin(), sinceCaret.cend(), [&](const QString &insertion) {
                        return insertion.split(QRegularExpression(QStringLiteral("\\s+"))).contains(token);
                    })) {
                    faults << QStringLiteral("%1 told and taken back at once").arg(token);
                    break;
                }
            }
            model.erase(at, data.size());
        }
    }
    for (const QStringList &words : bursts) {
        QStringList carrying;
        for (const QString &word : words) {
            int heard = 0;
            for (const QString &insertion : insertions) {
                const QStringList tokens = insertion.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                if (tokens.contains(word)) {
                    ++heard;
                    if (!carrying.contains(insertion))
                        carrying << insertion;
                }
            }
            if (heard != 1)
                faults << QStringLiteral("%1 told %2 times").arg(word).arg(heard);
        }
        if (carrying.size() > 1)
            faults << QStringLiteral("one burst told in %1 insertions: ").arg(carrying.size()) + carrying.join(QStringLiteral(" | "));
    }
    for (const QStringList &rows : floods) {
        for (const QString &word : rows) {
            const qsizetype heard = std::count_if(insertions.cbegin(), insertions.cend(), [&](const QString &insertion) {
                return insertion.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).contains(word);
            });
            if (heard > 1 || (heard == 0 && word == rows.back()))
                faults << QStringLiteral("%1 told %2 times").arg(word).arg(heard);
        }
    }
    // No word told in pieces (Orca spoke the piece, then the whole row).
    QStringList allWords;
    for (const QStringList &words : bursts)
        allWords << words;
    const QRegularExpression countLine(QStringLiteral("\\b\\d+ lines? scrolled past\\b"));
    for (const QString &insertion : insertions) {
        for (const QString &token :
            QString(insertion).remove(countLine).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const bool piece = !allWords.contains(token)
                && std::any_of(allWords.cbegin(), allWords.cend(), [&](const QString &word) { return word.contains(token); });
            if (piece && token != QStringLiteral("$"))
                faults << QStringLiteral("a word told in pieces: [%1] in [%2]").arg(token, insertion);
        }
    }
    for (const auto &answer : answers) {
        if (!told.contains(answer) && answer != answers.first())
            faults << QStringLiteral("answered [%1] caret %2, never told").arg(answer.first).arg(answer.second);
    }
    EXPECT_EQ(faults.join('\n').toStdString(), "") << insertions.join('\n').toStdString();
    // Told at least every 0.25 s, with room for a loaded machine; unbounded,
    // nothing was told for the whole 1.9 s.
    EXPECT_LT(progressUntold, 1000);
}

// A prompt told, then the program going on in its row with more rows (the
// command's echo and its output, a question's choices, the next prompt):
// Orca's terminal script widens an insertion of several lines to whole lines
// from the line its first character is in, and said the prompt again with
// every such output. Read here as Orca reads each insertion when it comes,
// every word is heard once.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalsPromptIsHeardOnceWhenItsRowGoesOn)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    listener.widenAsOrca();
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Prompts gone on"), listener,
        { QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved") }));
    QWidget *marks = app.window->centralWidget();
    QStringList words;
    for (const unsigned seed : { 3U, 11U }) {
        std::mt19937 random(seed);
        for (int trial = 0; trial < 6; ++trial) {
            const QString tag = QStringLiteral("s%1t%2").arg(seed).arg(trial);
            terminal.feed("\x1b[2J\x1b[H");
            ASSERT_TRUE(toldAll(&terminal));
            // A row of output first, now and then, then the prompt, told
            // once the output is quiet.
            if (random() % 2 == 0) {
                words << tag + QStringLiteral("before");
                terminal.feed(words.back().toUtf8() + "\r\n");
            }
            // Now and then the write stops inside the command's word, and
            // the rest comes after the row was told: the word is heard whole.
            const QString command = tag + QStringLiteral("cmd");
            const qsizetype cut = trial % 2 == 1 ? 1 + qsizetype(random() % unsigned(command.size() - 1)) : 0;
            words << tag + QStringLiteral("P$");
            terminal.feed(words.back().toUtf8() + " " + command.left(cut).toUtf8());
            ASSERT_TRUE(toldAll(&terminal));
            // The row goes on, with rows after it: a few, or more than the
            // screen holds; now and then a new prompt at the end.
            words << command;
            QByteArray bytes = command.mid(cut).toUtf8();
            const int rows = trial % 3 == 2 ? terminal.rows() + 3 : 1 + int(random() % 3);
            for (int row = 0; row < rows; ++row) {
                words << tag + QStringLiteral("r%1").arg(row);
                bytes += "\r\n" + words.back().toUtf8();
            }
            if (random() % 2 == 0) {
                words << tag + QStringLiteral("Q$");
                bytes += "\r\n" + words.back().toUtf8() + " ";
            }
            terminal.feed(bytes);
            ASSERT_TRUE(toldAll(&terminal));
            // Orca reads each insertion when it comes: the told text stays
            // as it is until then.
            ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
        }
    }
    QStringList heard;
    for (const AccessibleEvent &event : listener.events()) {
        if (event.role == QStringLiteral("terminal") && event.type.endsWith(QStringLiteral(":insert")))
            heard << event.heard;
    }
    QStringList faults;
    for (const QString &word : words) {
        int times = 0;
        for (const QString &insertion : heard)
            times += int(insertion.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).count(word));
        if (times != 1)
            faults << QStringLiteral("%1 heard %2 times").arg(word).arg(times);
    }
    EXPECT_EQ(faults.join('\n').toStdString(), "") << heard.join('\n').toStdString();
}

// Orca's own keys (flat review on the keypad, Insert with a key) are asked
// about over the bus before the window gets them. A reader busy with the
// terminal's streaming output answers later than a tenth of a second, and
// Qt's bridge then handed the key to the terminal, which sent it to the
// program. A reader that answers late still keeps its key; the person's
// keys after it reach the program, in order.
TEST_F(ReadableWidgetsTextsX11Test, TheReadersOwnKeysNeverReachTheTerminalsProgram)
{
    TerminalEmulatorWidget terminal;
    QByteArray typed;
    QObject::connect(&terminal, &TerminalEmulatorWidget::keyboardOutput, [&](const QByteArray &bytes) { typed += bytes; });
    terminal.setWindowTitle(QStringLiteral("Reader keys"));
    terminal.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&terminal));
    terminal.activateWindow();
    terminal.setFocus();
    ASSERT_TRUE(waitUntil([&] { return terminal.isActiveWindow() && terminal.hasFocus(); }, 15000));
    // The keypad's 8 with Num Lock off (Orca's "previous line" in flat
    // review), and Insert (Orca's own modifier on the desktop layout).
    constexpr quint32 keypadUp = 0xff97;
    constexpr quint32 insert = 0xff63;
    AccessibleEventListener reader;
    ASSERT_TRUE(reader.startTakingKeys(QCoreApplication::applicationPid(), { QStringLiteral("object:text-changed") },
        400, { keypadUp, insert }));
    // The bridge knows the reader listens once the reader hears it.
    QWidget *marks = app.window->centralWidget();
    ASSERT_TRUE(reader.heardUpToNow(marks) || reader.heardUpToNow(marks));
    // Output streams while the keys are pressed.
    for (int row = 0; row < 40; ++row)
        terminal.feed("streaming row " + QByteArray::number(row) + "\r\n");
    ASSERT_TRUE(pressKeys({ QStringLiteral("KP_Up"), QStringLiteral("a"), QStringLiteral("Insert"), QStringLiteral("z") }));
    ASSERT_TRUE(waitUntil([&] { return typed.contains('z'); }, 20000)) << typed.toStdString();
    EXPECT_EQ(typed.toStdString(), "az");
}

// The accessibility registry stopped (hung, or stopped by a debugger): each
// key waited its own question's full wait, one after another. Once a
// question goes unanswered, the keys held and those after them pass at once,
// in order, none lost or doubled; once the registry answers again, a
// reader's own key is kept from the program again.
TEST_F(ReadableWidgetsTextsX11Test, KeysPassOnceTheRegistryStopsAnswering)
{
    TerminalEmulatorWidget terminal;
    QByteArray typed;
    QObject::connect(&terminal, &TerminalEmulatorWidget::keyboardOutput, [&](const QByteArray &bytes) { typed += bytes; });
    terminal.setWindowTitle(QStringLiteral("Registry stopped"));
    terminal.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&terminal));
    terminal.activateWindow();
    terminal.setFocus();
    ASSERT_TRUE(waitUntil([&] { return terminal.isActiveWindow() && terminal.hasFocus(); }, 15000));
    constexpr quint32 keypadUp = 0xff97;
    AccessibleEventListener reader;
    ASSERT_TRUE(reader.startTakingKeys(QCoreApplication::applicationPid(), { QStringLiteral("object:text-changed") }, 1,
        { keypadUp }));
    QWidget *marks = app.window->centralWidget();
    ASSERT_TRUE(reader.heardUpToNow(marks) || reader.heardUpToNow(marks));
    for (int row = 0; row < 10; ++row)
        terminal.feed("row " + QByteArray::number(row) + "\r\n");
    ASSERT_TRUE(pressKeys({ QStringLiteral("KP_Up"), QStringLiteral("a") }));
    ASSERT_TRUE(waitUntil([&] { return typed.contains('a'); }, 20000)) << typed.toStdString();
    ASSERT_EQ(typed.toStdString(), "a");

    // The registry, found by its name on the accessibility bus.
    const QDBusMessage whereIsIt = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    ASSERT_FALSE(whereIsIt.arguments().isEmpty());
    QDBusConnection bus = QDBusConnection::connectToBus(whereIsIt.arguments().constFirst().toString(),
        QStringLiteral("registry-stopped-test"));
    ASSERT_TRUE(bus.isConnected());
    const QDBusMessage owner = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("GetConnectionUnixProcessID")) << QStringLiteral("org.a11y.atspi.Registry"));
    ASSERT_FALSE(owner.arguments().isEmpty()) << owner.errorMessage().toStdString();
    const pid_t registry = pid_t(owner.arguments().constFirst().toUInt());
    ASSERT_GT(registry, 0);
    ASSERT_EQ(::kill(registry, SIGSTOP), 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } resume { registry };

    // The first key waits for its question; the ones after it are held
    // with it and go on together when it goes unanswered, and later keys
    // go on without a question, well within one question's wait.
    ASSERT_TRUE(pressKeys({ QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d") }));
    ASSERT_TRUE(waitUntil([&] { return typed.contains('b'); }, 20000)) << typed.toStdString();
    ASSERT_TRUE(waitUntil([&] { return typed.contains('d'); }, 20000)) << typed.toStdString();
    ASSERT_FALSE(ReaderKeysFirst::asksTheRegistry());
    ASSERT_TRUE(pressKeys({ QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g") }));
    // Under a question's wait (five seconds), with room for a loaded machine.
    EXPECT_TRUE(waitUntil([&] { return typed.contains('g'); }, 2500)) << typed.toStdString();
    ASSERT_TRUE(waitUntil([&] { return typed.contains('g'); }, 20000)) << typed.toStdString();
    EXPECT_EQ(typed.toStdString(), "abcdefg");

    ::kill(registry, SIGCONT);
    ASSERT_TRUE(waitUntil([] { return ReaderKeysFirst::asksTheRegistry(); }, 20000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("KP_Up"), QStringLiteral("z") }));
    ASSERT_TRUE(waitUntil([&] { return typed.contains('z'); }, 20000)) << typed.toStdString();
    EXPECT_EQ(typed.toStdString(), "abcdefgz");
}

// Seeded steps of what programs do to rows already shown: a `\r` rewrite of
// a row, a rewrite some rows up and back, lines written into a scroll
// region, new rows, now and then a clear. After each telling the events, put
// over the text told before, make the screen; and a step that touched k rows
// is told in at most k rows' worth of text removed and inserted. Every
// rewrite was told as the whole screen removed and put back, and Orca read
// the whole screen again for each step of a progress bar.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalTellsARewriteAsTheRowsItTouched)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Rewrites"), listener));
    QWidget *marks = app.window->centralWidget();
    std::mt19937 random(7531);
    HeardScreen screen;
    qsizetype applied = 0;
    auto row = [&](const QString &tag) {
        QString text = tag;
        const int wanted = 30 + int(random() % 40);
        while (text.size() < wanted)
            text += QStringLiteral(" w%1").arg(random() % 100);
        return text.toUtf8();
    };
    for (int step = 0; step < 60; ++step) {
        const QStringList before = terminal.screenText().split(QLatin1Char('\n'));
        QByteArray bytes;
        int touched = 1;
        bool clear = false;
        const unsigned kind = step < 20 ? 0 : random() % 9;
        if (kind <= 2) {
            bytes = row(QStringLiteral("new%1").arg(step)) + "\r\n";
        } else if (kind <= 4) {
            bytes = "\x1b[1A\r" + row(QStringLiteral("prog %1%").arg(step)) + "\x1b[K\r\n";
        } else if (kind <= 6) {
            const int up = 1 + int(random() % 5);
            bytes = "\x1b[" + QByteArray::number(up) + "A\r" + row(QStringLiteral("up%1").arg(step)) + "\x1b[K\x1b["
                + QByteArray::number(up) + "B\r";
        } else if (kind == 7) {
            const int top = 2 + int(random() % 8);
            const int height = 2 + int(random() % 8);
            const int lines = 1 + int(random() % (height + 2));
            bytes = "\x1b" "7\x1b[" + QByteArray::number(top) + ";" + QByteArray::number(top + height - 1) + "r\x1b["
                + QByteArray::number(top + height - 1) + ";1H";
            for (int line = 0; line < lines; ++line)
                bytes += "\r\n" + row(QStringLiteral("reg%1.%2").arg(step).arg(line));
            bytes += "\x1b[r\x1b" "8";
            touched = std::min(lines, height);
        } else {
            bytes = step % 2 ? "\x1b[2J\x1b[H" : "\x1b[2J\x1b[H" + row(QStringLiteral("cleared%1").arg(step)) + "\r\n";
            clear = true;
        }
        terminal.feed(bytes);
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_TRUE(toldAll(&terminal));
        // Waits for the telling (a new row is told once output pauses).
        bool same = false;
        for (int tries = 0; tries < 40 && !same; ++tries) {
            ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
            const QList<AccessibleEvent> events = listener.events();
            ASSERT_TRUE(screen.apply(events, applied)) << screen.heard.join('\n').toStdString();
            applied = events.size();
            same = screen.text() == asHeard(terminal.screenText());
        }
        ASSERT_TRUE(same) << "step " << step << "\nheard: " << screen.text().toStdString()
                          << "\nscreen: " << asHeard(terminal.screenText()).toStdString() << "\n"
                          << screen.heard.join('\n').toStdString();
        if (clear)
            continue;
        std::vector<int> lengths;
        for (const QString &line : before)
            lengths.push_back(int(line.toUcs4().size()) + 1);
        std::sort(lengths.rbegin(), lengths.rend());
        const int mostRemoved = std::accumulate(lengths.begin(), lengths.begin() + std::min<qsizetype>(touched, qsizetype(lengths.size())), 0);
        EXPECT_LE(screen.removed, mostRemoved) << "step " << step << " touched " << touched << "\n"
                                                << screen.heard.join('\n').toStdString();
        EXPECT_LE(screen.inserted, touched * (terminal.columns() + 1))
            << "step " << step << " touched " << touched << "\n" << screen.heard.join('\n').toStdString();
    }
    EXPECT_EQ(screen.insertsInsideARow, 0) << screen.heard.join('\n').toStdString();
}

// A full-screen program on the other screen (each way a program asks for
// it): entering shows it alone, leaving brings back the rows under it, and
// each is told as one replace. The other screen's rows were written over
// the main ones and stayed after the program left.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalKeepsItsTwoScreens)
{
    for (const QByteArray &mode : { QByteArray("1049"), QByteArray("1047"), QByteArray("47") }) {
        SCOPED_TRACE(mode.toStdString());
        TerminalEmulatorWidget terminal;
        AccessibleEventListener listener;
        ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Screens ") + QString::fromLatin1(mode), listener));
        QWidget *marks = app.window->centralWidget();
        // The cursor left on the last row: leaving the other screen brings
        // the rows back, though not always the cursor (and its row).
        for (int line = 0; line < terminal.rows() + 3; ++line)
            terminal.feed((line > 0 ? "\r\nmain " : "main ") + QByteArray::number(line));
        ASSERT_TRUE(deliverPostedEvents());
        // The row still being written is told once the output pauses.
        ASSERT_TRUE(toldAll(&terminal));
        const QString main = terminal.screenText();
        HeardScreen screen;
        qsizetype applied = 0;
        auto told = [&](const QByteArray &bytes, const QString &shown) {
            ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
            applied = listener.events().size();
            screen.model = asHeard(terminal.toldText()).toStdU32String();
            screen.events = 0;
            terminal.feed(bytes);
            ASSERT_TRUE(deliverPostedEvents());
            ASSERT_TRUE(toldAll(&terminal));
            EXPECT_EQ(terminal.screenText().toStdString(), shown.toStdString());
            ASSERT_TRUE(waitUntil([&] {
                if (!listener.heardUpToNow(marks))
                    return false;
                const QList<AccessibleEvent> events = listener.events();
                const bool fits = screen.apply(events, applied);
                applied = events.size();
                return !fits || screen.text() == asHeard(shown);
            }, 15000));
            EXPECT_EQ(screen.text().toStdString(), asHeard(shown).toStdString());
            // One replace: the old text removed, the new inserted.
            EXPECT_EQ(screen.events, 2) << screen.heard.join('\n').toStdString();
        };
        told("\x1b[?" + mode + "h\x1b[H\x1b[2Jalt 1\r\nalt 2", QStringLiteral("alt 1\nalt 2"));
        told("\x1b[?" + mode + "l", main);
    }
}

// A range's extents asked over the bus, as Orca asks a line's for each
// flat-review key: the answer is the union of its characters' places, and
// reading it costs a bounded stretch of the text however wide the range (the
// bridge asked each character's place in turn, and a line of 300,000
// characters took longer than Orca waits). Counted in positions read.
std::optional<QRect> rangeExtentsOverTheBus(QAccessibleInterface *element, int start, int end)
{
    static QDBusConnection probe = [] {
        const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
        return QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("range-probe"));
    }();
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection(QStringLiteral("a11y")).baseService(),
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element)),
        QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetRangeExtents"));
    call << start << end << 0u;
    QDBusPendingCall pending = probe.asyncCall(call, 120000);
    if (!waitUntil([&] { return pending.isFinished(); }, 120000))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QList<QVariant> told = reply.arguments();
    if (told.size() == 4)
        return QRect(told.at(0).toInt(), told.at(1).toInt(), told.at(2).toInt(), told.at(3).toInt());
    const QVariant answer = told.at(0);
    if (answer.userType() == QMetaType::QRect)
        return answer.toRect();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const QDBusArgument fields = answer.value<QDBusArgument>();
    fields.beginStructure();
    fields >> x >> y >> width >> height;
    fields.endStructure();
    return QRect(x, y, width, height);
}

// A Text method of `element` asked over the bus, as Orca asks it; its
// integer answers, in order (none when it was not answered).
struct TextQuestion
{
    QDBusPendingCall pending;

    static TextQuestion ask(QAccessibleInterface *element, const QString &method, const QList<QVariant> &arguments)
    {
        static QDBusConnection probe = [] {
            const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")));
            return QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("text-probe"));
        }();
        QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection(QStringLiteral("a11y")).baseService(),
            QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element)),
            QStringLiteral("org.a11y.atspi.Text"), method);
        call.setArguments(arguments);
        return { probe.asyncCall(call, 60000) };
    }

    QList<int> answer() const
    {
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        QList<int> numbers;
        for (const QVariant &each : reply.arguments())
            numbers << each.toInt();
        return numbers;
    }
};

// Seeded screens of rows with wide letters, marks and letters beyond the BMP,
// then output that scrolls them and waits to be told: every character's
// place and the character at each place, asked over the bus while it waits,
// are those of the text told, where it stood when told. They were the live
// screen's: Orca's review by character landed on rows never heard, or on
// the wrong letter of a told one.
TEST_F(ReadableWidgetsTextsX11Test, TheTerminalPlacesEveryCharacterWhereItWasTold)
{
    TerminalEmulatorWidget terminal;
    AccessibleEventListener listener;
    ASSERT_NO_FATAL_FAILURE(showHeard(terminal, QStringLiteral("Told places"), listener));
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&terminal);
    std::mt19937 random(75);
    int askedWhileWaiting = 0;
    QStringList faults;
    for (int trial = 0; trial < 12; ++trial) {
        QByteArray screen = "\x1b[2J\x1b[H";
        for (const QString &row : burstRows(random, trial, terminal.rows() - 1, terminal.columns()))
            screen += row.toUtf8() + "\r\n";
        terminal.feed(screen);
        ASSERT_TRUE(toldAll(&terminal));
        const QString told = terminal.toldText();
        const int count = int(told.toUcs4().size());
        std::vector<int> offsets;
        for (int i = 0; i < 30; ++i)
            offsets.push_back(int(random() % unsigned(count + 1)));
        // Where each stands, and the character at the middle of each place.
        const auto ask = [&](const std::vector<QList<int>> &places) {
            std::vector<TextQuestion> questions;
            for (const int offset : offsets)
                questions.push_back(TextQuestion::ask(element, QStringLiteral("GetCharacterExtents"), { offset, 0u }));
            for (const QList<int> &place : places) {
                questions.push_back(TextQuestion::ask(element, QStringLiteral("GetOffsetAtPoint"),
                    { place.value(0) + place.value(2) / 2, place.value(1) + place.value(3) / 2, 0u }));
            }
            std::vector<QList<int>> all;
            for (const TextQuestion &question : questions) {
                EXPECT_TRUE(waitUntil([&] { return question.pending.isFinished(); }, 60000));
                all.push_back(question.answer());
            }
            return all;
        };
        const std::vector<QList<int>> placesAtRest = ask({});
        std::vector<QList<int>> atRest = placesAtRest;
        const std::vector<QList<int>> points = ask(placesAtRest);
        atRest.insert(atRest.end(), points.begin() + qsizetype(offsets.size()), points.end());
        // Output that scrolls the rows and waits to be told, asked about
        // all at once (answered before the telling, or the trial counts for
        // nothing).
        QByteArray more;
        for (const QString &row : burstRows(random, trial + 100, 1 + int(random() % unsigned(terminal.rows())), terminal.columns()))
            more += row.toUtf8() + "\r\n";
        terminal.feed(more + "$ ");
        ASSERT_NE(asHeard(terminal.screenText()), asHeard(told));
        const std::vector<QList<int>> waiting = ask(placesAtRest);
        if (terminal.toldText() != told)
            continue;
        askedWhileWaiting += int(waiting.size());
        const QList<uint> characters = told.toUcs4();
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (waiting.at(i) == atRest.at(i))
                continue;
            const size_t which = i % offsets.size();
            const QString what = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData())
                + std::min<qsizetype>(offsets.at(which), characters.size() - 1), 1);
            const auto shown = [](const QList<int> &numbers) {
                QStringList parts;
                for (const int number : numbers)
                    parts << QString::number(number);
                return parts.join(QLatin1Char(','));
            };
            faults << QStringLiteral("trial %1: %2 of character %3 (%4): %5 while output waits, %6 when told")
                          .arg(trial).arg(i < offsets.size() ? QStringLiteral("the place") : QStringLiteral("the character at the place"))
                          .arg(offsets.at(which)).arg(what, shown(waiting.at(i)), shown(atRest.at(i)));
        }
        ASSERT_TRUE(toldAll(&terminal));
    }
    EXPECT_EQ(faults.join('\n').toStdString(), "");
    EXPECT_GE(askedWhileWaiting, 12 * 30) << "too few questions answered while output waited";
}

TEST_F(ReadableWidgetsTextsX11Test, ARangesExtentsCostABoundedStretchHoweverWide)
{
    std::mt19937 random(75);
    enum class Directions { LeftToRight, Mixed, MixedWithMarks };
    const auto lineOf = [&](int characters, bool lineEnds, Directions directions = Directions::LeftToRight) {
        QStringList pieces = { QStringLiteral("word "), QStringLiteral("x"), QStringLiteral(". "),
            QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"), QString::fromUtf8("e\xCC\x81"),
            QString::fromUtf8("\xF0\x9D\x94\x98"), QStringLiteral("\t") };
        // Right-to-left words, Arabic letters and digits, numbers and
        // punctuation between them: the characters of such a line are not
        // drawn in their order. Among long left-to-right runs, or (with
        // isolates) as often as the rest.
        QStringList others;
        if (directions != Directions::LeftToRight)
            others << QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ") << QString::fromUtf8("\xD9\xA1\xD9\xA2 ")
                   << QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7") << QStringLiteral("42")
                   << QStringLiteral(" (") << QStringLiteral("), ") << QStringLiteral("-") << QString::fromUtf8("\xD7\xA9")
                   << QString::fromUtf8("\xE2\x80\x8D");
        // An isolate besides: directions not worked out, asked one by one.
        if (directions == Directions::MixedWithMarks)
            pieces << others << QString::fromUtf8("\xE2\x81\xA7" "ab" "\xE2\x81\xA9");
        QString text;
        int counted = 0;
        while (counted < characters) {
            const QStringList &pool = directions == Directions::Mixed && random() % 6 == 0 ? others : pieces;
            const QString piece = lineEnds && random() % 400 == 0 ? QStringLiteral("\n") : pool.at(int(random() % pool.size()));
            text += piece;
            counted += int(piece.toUcs4().size());
        }
        return text;
    };
    // A long left-to-right line with one right-to-left letter somewhere.
    const auto oneLetter = [&](int characters) {
        QString text = lineOf(characters, false);
        int at = int(random() % unsigned(text.size()));
        if (text.at(at).isLowSurrogate())
            --at;
        text.insert(at, QString::fromUtf8("\xD7\xA9"));
        return text;
    };
    QWidget window;
    window.resize(900, 700);
    auto *code = new CodeEditorView(&window);
    code->setGeometry(0, 0, 900, 250);
    auto *plain = new QPlainTextEdit(&window);
    plain->setGeometry(0, 260, 900, 250);
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 520, 900, 30);
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    struct Case
    {
        const char *label;
        QWidget *widget;
        QString text;
        // Text drawn in both directions is asked character by character.
        bool bounded = true;
        // Whether the answer is the per-character union itself: past its
        // budget, an answer holds the lines' whole places for the rest.
        bool exact = true;
    };
    const Case cases[] = {
        { "code editor, one long line", code->scintilla(), lineOf(40000, false) },
        { "code editor, lines", code->scintilla(), lineOf(20000, true) },
        { "plain text editor, wrapped paragraphs", plain, lineOf(5000, true) },
        { "one-line field", field, lineOf(12000, false) },
        { "code editor, mixed directions", code->scintilla(), lineOf(3000, true, Directions::MixedWithMarks), false },
        { "plain text editor, mixed directions", plain, lineOf(3000, true, Directions::Mixed) },
        { "plain text editor, mixed directions and isolates", plain, lineOf(300, true, Directions::MixedWithMarks) },
        { "plain text editor, one right-to-left letter", plain, oneLetter(8000) },
        { "one-line field, mixed directions", field, lineOf(3000, false, Directions::Mixed) },
        { "one-line field, mixed directions and isolates", field, lineOf(400, false, Directions::MixedWithMarks) },
        { "one-line field, one right-to-left letter", field, oneLetter(28000) },
    };
    constexpr qint64 bound = 16 * 1024;
    for (const Case &each : cases) {
        if (each.widget == code->scintilla())
            code->setText(each.text);
        else if (each.widget == plain)
            plain->setPlainText(each.text);
        else
            field->setText(each.text);
        ASSERT_TRUE(deliverPostedEvents());
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(each.widget);
        ASSERT_NE(element, nullptr) << each.label;
        QAccessibleTextInterface *read = element->textInterface();
        ASSERT_NE(read, nullptr) << each.label;
        const int count = read->characterCount();
        // A new text is read whole once, as it is laid out.
        ASSERT_TRUE(rangeExtentsOverTheBus(element, 0, 1).has_value()) << each.label;
        const QList<uint> shown = read->text(0, count).toUcs4();
        struct Range
        {
            int start = 0;
            int end = 0;
            // Only its cost and a seeded few of its places are held: the
            // bridge's own answer reads every character's place (minutes
            // on a long line).
            bool wide = false;
        };
        std::vector<Range> ranges = { { 0, -1, true }, { 0, count, true }, { count / 3, count - 2, true },
            { -2, -1, true }, { -3, 4 } };
        // Narrow ones, whose answer is held to the characters' places
        // united: as a flat review asks a word's, and some begun or ended on
        // a character drawn out of its order.
        for (int i = 0; i < 12; ++i) {
            const int start = int(random() % unsigned(count));
            ranges.push_back({ start, std::min(count, start + 1 + int(random() % 60u)) });
        }
        std::vector<int> turned;
        for (int at = 0; at < count; ++at) {
            const QChar::Direction direction = QChar::direction(char32_t(shown.at(at)));
            if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN)
                turned.push_back(at);
        }
        std::shuffle(turned.begin(), turned.end(), random);
        // Inside a run drawn the other way, where the caret's place is not
        // the range's edge.
        for (size_t i = 0; i < std::min<size_t>(turned.size(), 16); ++i) {
            const int reach = 1 + int(random() % 160u);
            if (i % 2 == 0)
                ranges.push_back({ turned[i], std::min(count, turned[i] + reach) });
            else
                ranges.push_back({ std::max(0, turned[i] - reach), turned[i] });
        }
        for (const Range &range : ranges) {
            const std::string asked = std::string(each.label) + ": " + std::to_string(range.start) + "-" + std::to_string(range.end);
            const qint64 before = BoundedText::unitsRead();
            const std::optional<QRect> told = rangeExtentsOverTheBus(element, range.start, range.end);
            const qint64 cost = BoundedText::unitsRead() - before;
            ASSERT_TRUE(told.has_value()) << "no answer for " << asked;
            if (each.bounded) {
                EXPECT_LE(cost, bound) << asked;
            }
            if (range.wide) {
                // Its first and last character's places and a seeded few between.
                const int first = std::max(0, range.start);
                const int last = range.end < 0 ? count - 1 : std::min(range.end, count - 1);
                std::vector<int> offsets = { first, last };
                for (int i = 0; i < 24; ++i)
                    offsets.push_back(first + int(random() % unsigned(last - first + 1)));
                for (const int offset : offsets)
                    EXPECT_EQ(*told | read->characterRect(offset), *told) << asked << " misses " << offset;
                continue;
            }
            // The bridge's own answer: each character's place, united.
            QRect united = read->characterRect(range.start);
            for (int offset = range.start + 1; offset <= range.end; ++offset)
                united |= read->characterRect(offset);
            if (each.exact) {
                EXPECT_EQ(*told, united) << asked;
            } else {
                EXPECT_TRUE(told->contains(united)) << asked;
            }
        }
    }
}

// The extents a reader asks over the bus: `member` of the text interface
// (GetRangeExtents with a start and an end, GetCharacterExtents with an
// offset), sent on `reader`'s own connection and not waited for.
QDBusPendingCall extentsAsked(const QDBusConnection &reader, QAccessibleInterface *element, const QString &member,
    const QList<int> &offsets)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection(QStringLiteral("a11y")).baseService(),
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(element)),
        QStringLiteral("org.a11y.atspi.Text"), member);
    for (int offset : offsets)
        call << offset;
    call << 0u;
    return reader.asyncCall(call, 120000);
}

std::optional<QRect> extentsTold(QDBusPendingCall &pending)
{
    if (!waitUntil([&] { return pending.isFinished(); }, 120000))
        return std::nullopt;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QList<QVariant> told = reply.arguments();
    if (told.size() == 4)
        return QRect(told.at(0).toInt(), told.at(1).toInt(), told.at(2).toInt(), told.at(3).toInt());
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    const QDBusArgument fields = told.at(0).value<QDBusArgument>();
    fields.beginStructure();
    fields >> x >> y >> width >> height;
    fields.endStructure();
    return QRect(x, y, width, height);
}

QDBusConnection readerOnTheBus(const QString &name)
{
    const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(ask);
    return QDBusConnection::connectToBus(address.arguments().value(0).toString(), name);
}

// A range's one-step answer belongs to the bridge's own question only: a
// range it answered without asking any character (a start past the end),
// or one asked by a second reader while the first asks a character, never
// answers another question. Each answer is held to the widget's own places.
TEST_F(ReadableWidgetsTextsX11Test, ARangesAnswerNeverAnswersAnotherQuestion)
{
    const QDBusConnection first = readerOnTheBus(QStringLiteral("range-reader-1"));
    const QDBusConnection second = readerOnTheBus(QStringLiteral("range-reader-2"));
    ASSERT_TRUE(first.isConnected() && second.isConnected());
    QWidget window;
    window.resize(700, 200);
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 0, 700, 30);
    auto *plain = new QPlainTextEdit(&window);
    plain->setGeometry(0, 40, 700, 150);
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    const QString shortText = QStringLiteral("abcde");
    const QString longText = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    for (QWidget *widget : { static_cast<QWidget *>(field), static_cast<QWidget *>(plain) }) {
        const auto setText = [&](const QString &text) {
            if (widget == field)
                field->setText(text);
            else
                plain->setPlainText(text);
            return deliverPostedEvents();
        };
        const std::string label = widget->metaObject()->className();
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(element, nullptr);
        QAccessibleTextInterface *read = element->textInterface();
        ASSERT_NE(read, nullptr);
        // The widget's own places, before any question is on the bus.
        ASSERT_TRUE(setText(longText));
        std::vector<QRect> places;
        for (int offset = 0; offset <= longText.size(); ++offset)
            places.push_back(read->characterRect(offset));
        QRect twoToTwenty;
        for (int offset = 2; offset <= 20; ++offset)
            twoToTwenty |= places.at(size_t(offset));

        // A range past the end, then the text grows and a character is asked.
        ASSERT_TRUE(setText(shortText));
        QDBusPendingCall stale = extentsAsked(first, element, QStringLiteral("GetRangeExtents"), { 5, -1 });
        ASSERT_TRUE(extentsTold(stale).has_value()) << label;
        ASSERT_TRUE(setText(longText));
        for (int offset : { 5, 6, 7 }) {
            QDBusPendingCall asked = extentsAsked(first, element, QStringLiteral("GetCharacterExtents"), { offset });
            const std::optional<QRect> told = extentsTold(asked);
            ASSERT_TRUE(told.has_value()) << label;
            EXPECT_EQ(*told, places.at(size_t(offset))) << label << ": character " << offset << " after a range past the end";
        }

        // Two readers at once, in both orders, both sent before either is answered.
        for (const bool characterFirst : { true, false }) {
            const auto askCharacter = [&] { return extentsAsked(first, element, QStringLiteral("GetCharacterExtents"), { 2 }); };
            const auto askRange = [&] { return extentsAsked(second, element, QStringLiteral("GetRangeExtents"), { 2, 20 }); };
            std::optional<QDBusPendingCall> earlier = characterFirst ? askCharacter() : askRange();
            std::optional<QDBusPendingCall> later = characterFirst ? askRange() : askCharacter();
            QDBusPendingCall &character = characterFirst ? *earlier : *later;
            QDBusPendingCall &range = characterFirst ? *later : *earlier;
            const std::optional<QRect> toldCharacter = extentsTold(character);
            const std::optional<QRect> toldRange = extentsTold(range);
            ASSERT_TRUE(toldCharacter && toldRange) << label;
            EXPECT_EQ(*toldCharacter, places.at(2)) << label << ", character asked first: " << characterFirst;
            EXPECT_EQ(*toldRange, twoToTwenty) << label << ", character asked first: " << characterFirst;
        }
    }
}

// A change after a letter beyond the BMP, heard on the bus: its place and
// length count characters as the text read over the bus counts them (the
// bridge told UTF-16 lengths, so a reader's copy slid by one for each such
// letter), in a one-line field, a plain editor and the code editor, inserted
// and removed, and in the terminal, whose output is only ever added to.
TEST_F(ReadableWidgetsTextsX11Test, ATextChangeIsToldInCharactersAfterALetterBeyondTheBmp)
{
    QWidget window;
    window.resize(600, 400);
    auto *field = new QLineEdit(&window);
    field->setGeometry(0, 0, 600, 30);
    field->setAccessibleName(QStringLiteral("Changed field"));
    auto *plain = new QPlainTextEdit(&window);
    plain->setGeometry(0, 40, 600, 100);
    plain->setAccessibleName(QStringLiteral("Changed editor"));
    auto *codeView = new CodeEditorView(&window);
    codeView->setGeometry(0, 150, 600, 100);
    QsciScintilla *code = codeView->scintilla();
    ASSERT_NE(code, nullptr);
    code->setAccessibleName(QStringLiteral("Changed code"));
    auto *terminal = new TerminalEmulatorWidget(&window);
    terminal->setGeometry(0, 260, 600, 130);
    terminal->setAccessibleName(QStringLiteral("Changed terminal"));
    window.show();
    ASSERT_TRUE(tandrel::test::waitUntilExposed(&window));
    const QString before = QString::fromUtf8("x\xF0\x9D\x94\xB8y \xF0\x9F\x9A\x80 z");
    const QString inserted = QString::fromUtf8("n\xF0\x9F\x98\x80m");
    // After the 𝔸 and the rocket: 7 UTF-16 units, 11 bytes, 5 characters;
    // then the 𝔸 removed. The terminal's output goes on after its 7.
    struct Widget
    {
        QWidget *widget;
        std::function<void()> set;
        std::function<void()> change;
        int insertedAt;
    };
    const std::vector<Widget> widgets {
        { field, [&] { field->setText(before); },
            [&] {
                field->setCursorPosition(7);
                field->insert(inserted);
                field->setSelection(1, 2);
                field->del();
            },
            5 },
        { plain, [&] { plain->setPlainText(before); },
            [&] {
                QTextCursor cursor(plain->document());
                cursor.setPosition(7);
                cursor.insertText(inserted);
                cursor.setPosition(1);
                cursor.setPosition(3, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            },
            5 },
        { code, [&] { code->setText(before); },
            [&] {
                code->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 11UL, inserted.toUtf8().constData());
                code->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 1UL, 4L);
            },
            5 },
        { terminal, [&] { terminal->feed(before.toUtf8()); }, [&] { terminal->feed(inserted.toUtf8()); }, 7 },
    };
    for (const Widget &each : widgets) {
        const QString name = each.widget->accessibleName();
        SCOPED_TRACE(name.toStdString());
        AccessibleEventListener listener;
        ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(), { QStringLiteral("object:text-changed") }));
        QWidget *marks = app.window->centralWidget();
        ASSERT_TRUE(listener.catchUp(marks) || listener.catchUp(marks));
        each.set();
        ASSERT_TRUE(deliverPostedEvents());
        // Heard before the change (the terminal tells a row once output pauses).
        ASSERT_TRUE(waitUntil([&] {
            if (!listener.heardUpToNow(marks))
                return false;
            const QList<AccessibleEvent> events = listener.events();
            return std::any_of(events.begin(), events.end(), [&](const AccessibleEvent &event) {
                return event.name == name && event.data == before;
            });
        }, 15000));
        listener.clear();
        each.change();
        ASSERT_TRUE(deliverPostedEvents());
        ASSERT_TRUE(toldAll(each.widget));
        ASSERT_TRUE(listener.heardUpToNow(marks) || listener.heardUpToNow(marks));
        QStringList heard;
        std::optional<AccessibleEvent> insert;
        std::optional<AccessibleEvent> removal;
        for (const AccessibleEvent &event : listener.events()) {
            if (event.name != name)
                continue;
            heard << QStringLiteral("%1 %2 %3 %4").arg(event.type).arg(event.detail1).arg(event.detail2).arg(event.data);
            if (event.type == QStringLiteral("object:text-changed:insert") && event.data == inserted)
                insert = event;
            if (event.type == QStringLiteral("object:text-changed:delete"))
                removal = event;
        }
        ASSERT_TRUE(insert) << heard.join('\n').toStdString();
        EXPECT_EQ(insert->detail1, each.insertedAt) << heard.join('\n').toStdString();
        EXPECT_EQ(insert->detail2, 3) << heard.join('\n').toStdString();
        int shift = 0;
        if (each.widget != terminal) {
            ASSERT_TRUE(removal) << heard.join('\n').toStdString();
            EXPECT_EQ(removal->detail1, 1) << heard.join('\n').toStdString();
            EXPECT_EQ(removal->detail2, 1) << heard.join('\n').toStdString();
            shift = removal->detail2;
        }
        // What the text read over the bus holds there now.
        QAccessibleTextInterface *read = QAccessible::queryAccessibleInterface(each.widget)->textInterface();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(insert->detail1 - shift, insert->detail1 - shift + insert->detail2).toStdString(),
            inserted.toStdString());
    }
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
