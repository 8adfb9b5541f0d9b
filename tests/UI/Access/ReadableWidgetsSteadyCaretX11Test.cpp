#include "Support/AccessibleTextWalk.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Access/SteadyCaret.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

// A focused one-line field full of colour emoji, as a screen reader user
// meets it: Qt shaped its whole text at each blink of the caret, a redraw
// that outlasted the blink, so the application drew without rest and the
// reader's questions waited seconds. Counted in redraws over blink periods
// of idle focus, not in time.
namespace {

using namespace tandrel::test;

QString repeated(const char *piece, int times)
{
    return QString::fromUtf8(piece).repeated(times);
}

const QString rocket = QString::fromUtf8("\xF0\x9F\x9A\x80");

// Counts the redraws of one widget.
class Redraws : public QObject
{
public:
    explicit Redraws(QWidget *widget)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

class ReadableWidgetsSteadyCaretX11Test : public ::testing::Test
{
protected:
    static constexpr int blinkMs = 200;

    void SetUp() override
    {
        LineEditAccessible::install();
        SteadyCaret::installEverywhere();
        m_appFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(blinkMs);
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        field->setAccessibleName(QStringLiteral("Description"));
        other = new QLineEdit(&window);
        other->setAccessibleName(QStringLiteral("Name"));
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(600, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntilActive(&window, 10000));
        other->setFocus();
        ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    }

    void TearDown() override
    {
        window.close();
        QGuiApplication::styleHints()->setCursorFlashTime(m_appFlashTime);
    }

    // Gives `field` the keys holding `text` and waits for it to be drawn so.
    void focusHolding(const QString &text)
    {
        field->setText(text);
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        ASSERT_TRUE(deliverPostedEvents());
    }

    // Whether the field was drawn at most once over five blink periods of
    // idle focus (once: a redraw already asked for as the blink stopped).
    bool restsOverFiveBlinks()
    {
        Redraws redraws(field);
        return stillTrueAfter(5 * blinkMs, [&] { return redraws.count <= 1; });
    }

    // Whether the caret blinks: four redraws come, one per half period.
    bool blinks()
    {
        Redraws redraws(field);
        return waitUntil([&] { return redraws.count >= 4; }, 20000);
    }

    QWidget window;
    QLineEdit *field = nullptr;
    QLineEdit *other = nullptr;
    int m_appFlashTime = 0;
};

TEST_F(ReadableWidgetsSteadyCaretX11Test, AFieldOfEmojiRestsBetweenBlinks)
{
    focusHolding(repeated("\xF0\x9F\x9A\x80", 2000));
    EXPECT_TRUE(restsOverFiveBlinks()) << "the field of 2,000 emoji was redrawn at its caret's blink";
    EXPECT_FALSE(field->text().isEmpty());

    // A reader's questions are answered while it has the keys: its text, its
    // caret, each character's place.
    const std::optional<TextWalk> walk = walkAccessibleTexts(QCoreApplication::applicationPid(), 120000);
    ASSERT_TRUE(walk) << "the reader's walk over the focused field did not end";
    EXPECT_TRUE(walk->faults.isEmpty()) << walk->faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(walk->asked.join(QLatin1Char(' ')).contains(QStringLiteral("Description (2000)")))
        << walk->asked.join(QLatin1Char(' ')).toStdString();

    // Cut back to a few words, the caret blinks again; and so does it in the
    // next field, with the blink the application had.
    field->setText(QStringLiteral("Deploy helper ") + rocket);
    EXPECT_TRUE(blinks()) << "the shortened field's caret stayed still";
    field->setText(repeated("\xF0\x9F\x9A\x80", 2000));
    EXPECT_TRUE(restsOverFiveBlinks());
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), blinkMs);
}

TEST_F(ReadableWidgetsSteadyCaretX11Test, AFieldOfWordsStillBlinks)
{
    focusHolding(QStringLiteral("One-line description shown in lists ") + repeated("\xF0\x9F\x9A\x80", 3));
    EXPECT_TRUE(blinks()) << "a short field's caret stopped blinking";
}

// Which texts keep the caret still: many characters drawn from colour
// glyphs (beyond the BMP, or asking for emoji presentation) do; long text
// of letters, CJK or a few emoji does not.
TEST_F(ReadableWidgetsSteadyCaretX11Test, WhichTextsKeepTheCaretStill)
{
    const struct
    {
        const char *label;
        QString text;
        bool still;
    } cases[] = {
        { "empty", QString(), false },
        { "64 rockets", repeated("\xF0\x9F\x9A\x80", 64), false },
        { "65 rockets", repeated("\xF0\x9F\x9A\x80", 65), true },
        { "33 flags", repeated("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", 33), true },
        { "65 hearts asking for emoji look", repeated("\xE2\x9D\xA4\xEF\xB8\x8F", 65), true },
        { "28,000 letters", repeated("x", 28000), false },
        { "28,000 CJK", repeated("\xE6\xBC\xA2", 28000), false },
        { "emoji among words", repeated("word \xF0\x9F\x9A\x80 ", 200), true },
    };
    for (const auto &row : cases)
        EXPECT_EQ(SteadyCaret::keepsStill(row.text), row.still) << row.label;
}

} // namespace
