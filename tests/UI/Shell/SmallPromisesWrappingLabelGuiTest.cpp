#include "UI/Shell/WrappingLabel.h"

#include <QFont>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

// The start-up screen's wrapped labels remember their heights; a height
// remembered past a change would cut the text off. Through a seeded walk of
// changes (text, font, margin, indent, contents margins, format) and widths,
// each asked again and again, a WrappingLabel answers what a plain QLabel
// set the same way answers.
TEST(SmallPromisesWrappingLabelGuiTest, AnswersAsAPlainLabelThroughEveryChange)
{
    const QStringList texts = { QString(), QStringLiteral("Short"),
        QStringLiteral("Allow three permissions to capture your workflow. Tandrel checks each one again "
                       "every second while this list is open."),
        QStringLiteral("Two lines\nof text, the second one rather longer than the first one is"),
        QStringLiteral("<b>Bold</b> and <i>italic</i> words wrapped over a few lines of rich text") };
    WrappingLabel wrapping(texts[2]);
    QLabel plain(texts[2]);
    plain.setWordWrap(true);

    std::mt19937 random(78);
    const auto pick = [&](int bound) { return int(random() % unsigned(bound)); };
    for (int step = 0; step < 300; ++step) {
        switch (pick(6)) {
        case 0: {
            const QString text = texts[pick(int(texts.size()))];
            wrapping.setText(text);
            plain.setText(text);
            break;
        }
        case 1: {
            QFont font = plain.font();
            font.setPointSizeF(6 + pick(20));
            font.setBold(pick(2) == 1);
            wrapping.setFont(font);
            plain.setFont(font);
            break;
        }
        case 2: {
            const int margin = pick(12);
            wrapping.setMargin(margin);
            plain.setMargin(margin);
            break;
        }
        case 3: {
            const int indent = pick(30) - 1;
            wrapping.setIndent(indent);
            plain.setIndent(indent);
            break;
        }
        case 4: {
            const QMargins margins(pick(10), pick(10), pick(10), pick(10));
            wrapping.setContentsMargins(margins);
            plain.setContentsMargins(margins);
            break;
        }
        case 5: {
            const Qt::TextFormat format = pick(2) ? Qt::PlainText : Qt::RichText;
            wrapping.setTextFormat(format);
            plain.setTextFormat(format);
            break;
        }
        }
        // A few widths, each asked twice, as nested layouts ask them.
        for (int ask = 0; ask < 8; ++ask) {
            const int width = 40 + 60 * pick(8);
            ASSERT_EQ(wrapping.heightForWidth(width), plain.heightForWidth(width))
                << "step " << step << ", width " << width << ", text \"" << plain.text().toStdString()
                << "\"";
        }
    }
}
