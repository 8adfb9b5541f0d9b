#include "Support/ColourContrast.h"
#include "Support/DrawnText.h"

#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// A notice counts as shown only where a person can read it: its glyphs show
// against what lies under them once the whole window is drawn. Text drawn in
// a transparent or faint colour, covered, clipped, pushed out or too small
// is not read; plain text is.
namespace {

using tandrel::test::textPaintedBy;

const QString kNotice = QStringLiteral("the disk was full");

// A window of one colour with the notice in a label on it.
struct Page
{
    Page()
    {
        window.resize(360, 90);
        window.setAutoFillBackground(true);
        setBackground(Qt::white);
        label = new QLabel(kNotice, &window);
        label->move(20, 30);
        label->adjustSize();
        window.show();
    }

    void setBackground(const QColor &colour)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
    }

    void setTextColour(const QColor &colour)
    {
        label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                                 .arg(colour.red())
                                 .arg(colour.green())
                                 .arg(colour.blue())
                                 .arg(colour.alpha()));
        label->adjustSize();
    }

    // An opaque panel over the window at `area`, raised above the label.
    void cover(const QRect &area, const QColor &colour)
    {
        auto *panel = new QFrame(&window);
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, colour);
        panel->setPalette(palette);
        panel->setGeometry(area);
        panel->show();
        panel->raise();
    }

    // Another top-level window of ours, opaque, at `area` of this window's
    // coordinates; `transient` when it was opened over this one.
    void openWindowAt(const QRect &area, bool transient = false)
    {
        other = std::make_unique<QWidget>();
        other->setAutoFillBackground(true);
        other->setGeometry(QRect(window.mapToGlobal(area.topLeft()), area.size()));
        other->show();
        if (transient)
            window.windowHandle()->setTransientParent(other->windowHandle());
    }

    // Where character `index` of the notice falls in the window.
    QRect characterArea(int index) const
    {
        const QFontMetrics metrics(label->font());
        const QRect text = label->contentsRect().translated(label->pos());
        const int left = text.left() + metrics.horizontalAdvance(kNotice.left(index));
        return QRect(left, text.top(), metrics.horizontalAdvance(kNotice.at(index)), text.height());
    }

    QWidget window;
    QLabel *label = nullptr;
    std::unique_ptr<QWidget> other;
};

// A widget that draws the notice itself, with whatever painter state it is given.
class DrawnNotice : public QWidget
{
public:
    DrawnNotice(std::function<void(QPainter &)> setUp, QWidget *parent)
        : QWidget(parent)
        , m_setUp(std::move(setUp))
    {
        resize(300, 30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Qt::black);
        m_setUp(painter);
        painter.drawText(QPointF(4, 20), kNotice);
    }

private:
    std::function<void(QPainter &)> m_setUp;
};

void drawnBy(Page &page, std::function<void(QPainter &)> setUp)
{
    page.label->hide();
    auto *drawn = new DrawnNotice(std::move(setUp), &page.window);
    drawn->move(20, 30);
    drawn->show();
}

struct Shown
{
    const char *name;
    std::function<void(Page &)> change;
    bool read;
};

void PrintTo(const Shown &shown, std::ostream *out)
{
    *out << shown.name;
}

class PaintedTextReadGuiTest : public ::testing::TestWithParam<Shown>
{
};

TEST_P(PaintedTextReadGuiTest, ANoticeIsReadOnlyWhereItShows)
{
    Page page;
    GetParam().change(page);
    const QString painted = textPaintedBy(&page.window);
    EXPECT_EQ(painted.contains(kNotice), GetParam().read) << painted.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Notices, PaintedTextReadGuiTest,
    ::testing::Values(Shown { "plainBlackOnWhite", [](Page &) {}, true },
        Shown { "darkGreyOnWhite", [](Page &p) { p.setTextColour(QColor(0x59, 0x59, 0x59)); }, true },
        Shown { "redOnWhite", [](Page &p) { p.setTextColour(QColor(0xc0, 0, 0)); }, true },
        Shown { "whiteOnNavy",
            [](Page &p) {
                p.setBackground(QColor(0, 0, 0x80));
                p.setTextColour(Qt::white);
            },
            true },
        Shown { "smallPrint",
            [](Page &p) {
                QFont font = p.label->font();
                font.setPixelSize(10);
                p.label->setFont(font);
                p.label->adjustSize();
            },
            true },
        Shown { "transparentColour", [](Page &p) { p.setTextColour(QColor(0, 0, 0, 0)); }, false },
        Shown { "faintColour", [](Page &p) { p.setTextColour(QColor(0, 0, 0, 40)); }, false },
        Shown { "theBackgroundsColour", [](Page &p) { p.setTextColour(Qt::white); }, false },
        Shown { "lightGreyOnWhite", [](Page &p) { p.setTextColour(QColor(0xc8, 0xc8, 0xc8)); }, false },
        Shown { "orangeOnWhite", [](Page &p) { p.setTextColour(QColor(0xff, 0x8c, 0)); }, false },
        Shown { "blackOnNavy",
            [](Page &p) {
                p.setBackground(QColor(0, 0, 0x80));
                p.setTextColour(Qt::black);
            },
            false },
        Shown { "painterOpacity",
            [](Page &p) { drawnBy(p, [](QPainter &painter) { painter.setOpacity(0.1); }); }, false },
        Shown { "painterOpacityWhole", [](Page &p) { drawnBy(p, [](QPainter &) {}); }, true },
        Shown { "painterOpacityNearlyWhole",
            [](Page &p) { drawnBy(p, [](QPainter &painter) { painter.setOpacity(0.9); }); }, true },
        Shown { "clearingComposition",
            [](Page &p) {
                drawnBy(p,
                    [](QPainter &painter) { painter.setCompositionMode(QPainter::CompositionMode_Clear); });
            },
            false },
        Shown { "underWhatIsAlreadyThere",
            [](Page &p) {
                drawnBy(p, [](QPainter &painter) {
                    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
                });
            },
            false },
        Shown { "differenceComposition",
            [](Page &p) {
                drawnBy(p, [](QPainter &painter) {
                    painter.setPen(Qt::white);
                    painter.setCompositionMode(QPainter::CompositionMode_Difference);
                });
            },
            true },
        Shown { "touchingLettersPartlyCovered",
            [](Page &p) {
                p.label->hide();
                auto *drawn = new DrawnNotice(
                    [](QPainter &painter) {
                        QFont font = painter.font();
                        font.setPixelSize(28);
                        font.setBold(true);
                        font.setLetterSpacing(QFont::AbsoluteSpacing, -6);
                        painter.setFont(font);
                        painter.translate(0, 30);
                    },
                    &p.window);
                drawn->setGeometry(10, 10, 340, 70);
                drawn->show();
                p.cover(QRect(10, 10, 12, 70), Qt::white); // the first letter
            },
            false },
        Shown { "anotherLabelCutShort",
            [](Page &p) {
                auto *other = new QLabel(QStringLiteral("a line much longer than its room"), &p.window);
                other->setGeometry(20, 60, 40, 20);
                other->show();
            },
            true },
        Shown { "opacityEffect",
            [](Page &p) {
                auto *effect = new QGraphicsOpacityEffect(p.label);
                effect->setOpacity(0.05);
                p.label->setGraphicsEffect(effect);
            },
            false },
        Shown { "coveredByAPanel", [](Page &p) { p.cover(p.label->geometry(), Qt::white); }, false },
        Shown { "coveredInTheTextsColour", [](Page &p) { p.cover(p.label->geometry(), Qt::black); }, false },
        Shown { "aPanelBesideIt",
            [](Page &p) { p.cover(QRect(p.label->geometry().right() + 4, 0, 20, 90), Qt::black); }, true },
        Shown { "anotherOfOurWindowsOverIt", [](Page &p) { p.openWindowAt(p.label->geometry()); }, false },
        Shown { "anotherOfOurWindowsOverOneLetter", [](Page &p) { p.openWindowAt(p.characterArea(6)); }, false },
        Shown { "anotherOfOurWindowsBesideIt",
            [](Page &p) { p.openWindowAt(QRect(0, 400, 200, 100)); }, true },
        Shown { "anotherOfOurWindowsHiddenOverIt",
            [](Page &p) {
                p.openWindowAt(p.label->geometry());
                p.other->hide();
            },
            true },
        Shown { "openedOverTheWindowUnderIt",
            [](Page &p) { p.openWindowAt(p.label->geometry(), true); }, true },
        Shown { "outsideTheWindow", [](Page &p) { p.label->move(400, 30); }, false },
        Shown {
            "halfOutsideTheWindow", [](Page &p) { p.label->move(360 - p.label->width() / 2, 30); }, false },
        Shown { "noHeight", [](Page &p) { p.label->resize(p.label->width(), 0); }, false },
        Shown {
            "cutInHalf", [](Page &p) { p.label->resize(p.label->width() / 2, p.label->height()); }, false },
        Shown { "tiny",
            [](Page &p) {
                QFont font = p.label->font();
                font.setPixelSize(4);
                p.label->setFont(font);
                p.label->adjustSize();
            },
            false },
        Shown { "hidden", [](Page &p) { p.label->hide(); }, false },
        Shown { "windowHidden", [](Page &p) { p.window.hide(); }, false },
        Shown { "windowMinimized", [](Page &p) { p.window.showMinimized(); }, false },
        Shown { "windowAllButTransparent", [](Page &p) { p.window.setWindowOpacity(0.05); }, false },
        Shown { "windowOffEveryScreen", [](Page &p) { p.window.move(-5000, -5000); }, false },
        Shown { "translucentWindow",
            [](Page &p) {
                p.window.setAutoFillBackground(false);
                p.window.setAttribute(Qt::WA_TranslucentBackground);
            },
            false }),
    [](const ::testing::TestParamInfo<Shown> &info) { return std::string(info.param.name); });

// A widget's text is what its window shows inside it: a sibling's is not.
TEST(PaintedTextReadByWidget, OnlyTheWidgetsOwnPlaceCounts)
{
    Page page;
    auto *other = new QLabel(QStringLiteral("another line"), &page.window);
    other->move(20, 60);
    other->adjustSize();
    other->show();
    const QString inLabel = textPaintedBy(page.label);
    EXPECT_TRUE(inLabel.contains(kNotice)) << inLabel.toStdString();
    EXPECT_FALSE(inLabel.contains(QStringLiteral("another line"))) << inLabel.toStdString();
    EXPECT_TRUE(textPaintedBy(&page.window).contains(QStringLiteral("another line")));
}

// Colours drawn at random: read exactly when the colour the text leaves on
// the background, by WCAG's ratio, is at least 4.5 against it. Pairs close to
// the line either way are left out: anti-aliasing blurs them.
TEST(PaintedTextReadByColour, EveryPairIsReadAsItsContrastSays)
{
    QRandomGenerator random(78);
    int read = 0;
    int unread = 0;
    while (read + unread < 40) {
        const QColor background(random.bounded(256), random.bounded(256), random.bounded(256));
        const QColor text(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256));
        const double alpha = text.alphaF();
        const QColor left = QColor::fromRgbF(float(alpha * text.redF() + (1 - alpha) * background.redF()),
            float(alpha * text.greenF() + (1 - alpha) * background.greenF()),
            float(alpha * text.blueF() + (1 - alpha) * background.blueF()));
        const double contrast = tandrel::test::contrastRatio(left, background);
        if (contrast > 3.8 && contrast < 5.4)
            continue;
        // Readable pairs are rare at random: keep half of the unreadable ones out.
        if (contrast <= 3.8 && unread >= 20)
            continue;
        Page page;
        page.setBackground(background);
        page.setTextColour(text);
        const bool expected = contrast >= 5.4;
        (expected ? read : unread) += 1;
        const QString painted = textPaintedBy(&page.window);
        EXPECT_EQ(painted.contains(kNotice), expected)
            << text.name(QColor::HexArgb).toStdString() << " on " << background.name().toStdString()
            << ", contrast " << contrast << ": " << painted.toStdString();
    }
}

// A panel over any one letter, in the background's colour, leaves the notice
// unread; a panel beside it, anywhere, leaves it read.
TEST(PaintedTextReadByColour, AnyLetterCoveredLeavesItUnread)
{
    QRandomGenerator random(7801);
    for (int round = 0; round < 12; ++round) {
        int index = random.bounded(int(kNotice.size()));
        while (kNotice.at(index).isSpace())
            index = random.bounded(int(kNotice.size()));
        {
            // Closed before the next: another window of ours over it would leave it unread.
            Page page;
            const QRect letter = page.characterArea(index);
            page.cover(letter.adjusted(-1, 0, 1, 0), Qt::white);
            EXPECT_FALSE(textPaintedBy(&page.window).contains(kNotice)) << "letter " << index;
        }

        Page beside;
        const QRect text = beside.label->geometry();
        const int top = random.bounded(90 - 10);
        const bool above = top + 10 <= text.top();
        const QRect away = above ? QRect(random.bounded(300), top, 40, 10)
                                 : QRect(text.right() + 3 + random.bounded(20), top, 10, 10);
        beside.cover(away, Qt::black);
        EXPECT_TRUE(textPaintedBy(&beside.window).contains(kNotice))
            << "panel at " << away.x() << "," << away.y();
    }
}

} // namespace
