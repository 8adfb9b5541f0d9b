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

#include <iterator>
#include <random>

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

// Which texts keep the caret still: many glyphs drawn from a colour font
// (beyond the BMP, BMP emoji and keycaps without a variation selector, flags)
// do; long text of letters, CJK, a few emoji, or symbols that Qt takes from
// the text font (DejaVu Sans draws the heart and the coffee) does not.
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
        { "66 flags", repeated("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7", 66), true },
        { "65 watches, BMP emoji", repeated("\xE2\x8C\x9A", 65), true },
        { "65 stars among coffees", repeated("\xE2\x98\x95\xE2\xAD\x90", 65), true },
        { "2,000 hearts asking for emoji look, drawn by the text font", repeated("\xE2\x9D\xA4\xEF\xB8\x8F", 2000),
          false },
        { "65 keycaps", repeated("#\xE2\x83\xA3", 65), true },
        { "28,000 letters", repeated("x", 28000), false },
        { "28,000 CJK", repeated("\xE6\xBC\xA2", 28000), false },
        { "emoji among words", repeated("word \xF0\x9F\x9A\x80 ", 200), true },
    };
    for (const auto &row : cases)
        EXPECT_EQ(SteadyCaret::keepsStill(row.text, field->font()), row.still) << row.label;
}

// Seeded mixes of scripts and emoji in the focused field, judged by its
// redraws: a mix holding many emoji of any kind rests between blinks, a mix
// of letters from any script still blinks.
TEST_F(ReadableWidgetsSteadyCaretX11Test, SeededMixesRestOnlyWhenFullOfEmoji)
{
    const struct
    {
        const char *name;
        QStringList pieces;
        bool emoji;
    } pools[] = {
        { "beyond the BMP", { rocket, QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x8E\x89") }, true },
        { "BMP emoji",
          QString::fromUtf8("\xE2\x8C\x9A\xE2\x98\x94\xE2\x98\x95\xE2\x9A\xBD\xE2\x9C\x85\xE2\x9D\x8C\xE2\xAD\x90\xE2\x9A\xA1\xE2\x9B\x84")
              .split(QString(), Qt::SkipEmptyParts),
          true },
        { "keycaps", { QString::fromUtf8("#\xE2\x83\xA3"), QString::fromUtf8("1\xE2\x83\xA3"), QString::fromUtf8("*\xE2\x83\xA3") }, true },
        { "flags", { QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"), QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7") }, true },
        { "joined emoji", { QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB") }, true },
        { "CJK", { QString::fromUtf8("\xE6\xBC\xA2"), QString::fromUtf8("\xE5\xAD\x97") }, false },
        { "Devanagari", { QString::fromUtf8("\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF"), QString::fromUtf8("\xE0\xA4\xA8\xE0\xA4\xAE ") }, false },
        { "Arabic with marks", { QString::fromUtf8("\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92"), QString::fromUtf8("\xD9\x85\xD9\x8E\xD9\x91") }, false },
        { "text look", { QString::fromUtf8("\xE2\x98\x94\xEF\xB8\x8E"), QString::fromUtf8("\xE2\x9A\xBD\xEF\xB8\x8E") }, false },
    };
    constexpr int poolCount = int(std::size(pools));
    const unsigned seed = 19;
    std::mt19937 random(seed);
    for (int mix = 0; mix < 10; ++mix) {
        const int first = int(random() % poolCount);
        const int second = random() % 2 ? int(random() % poolCount) : first;
        const int length = (1 + int(random() % 4)) * 1500;
        QString text;
        QStringList names { QString::fromLatin1(pools[first].name) };
        if (second != first)
            names << QString::fromLatin1(pools[second].name);
        for (int i = 0; i < length; ++i) {
            const auto &pool = pools[random() % 2 ? first : second];
            text += pool.pieces.at(int(random() % pool.pieces.size()));
        }
        const bool emoji = pools[first].emoji || pools[second].emoji;
        const std::string label = QStringLiteral("seed %1 mix %2: %3 of %4")
                                      .arg(seed).arg(mix).arg(length).arg(names.join(QStringLiteral(" + ")))
                                      .toStdString();
        SCOPED_TRACE(label);
        other->setFocus();
        ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
        focusHolding(text);
        if (emoji)
            EXPECT_TRUE(restsOverFiveBlinks()) << label << ": redrawn at its caret's blink";
        else
            EXPECT_TRUE(blinks()) << label << ": caret held still";
    }
}

} // namespace
