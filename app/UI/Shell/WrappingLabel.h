#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <array>
#include <utility>

// A word-wrapped label that remembers its height for the last widths asked.
// Nested layouts ask a wrapped label's height for the same few widths dozens
// of times while a screen first lays out, and QLabel lays its text out anew
// for each; this answers the repeats from memory until what the height
// depends on (text, font, margins, format) changes.
class WrappingLabel : public QLabel
{
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

private:
    // What the height depends on, compared field by field: cheap beside the
    // layout it saves, as a key built into one string each time was not.
    struct LayoutInputs
    {
        QString text;
        QFont font;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::TextFormat format = Qt::AutoText;
        bool wordWrap = false;

        bool operator==(const LayoutInputs &other) const = default;
    };
    LayoutInputs layoutInputs() const;

    mutable LayoutInputs m_inputs;
    // A screen's first showing asks each label for five or six widths (the
    // window's sizes while it is built and placed, with and without a scroll
    // bar), some of them twice.
    mutable std::array<std::pair<int, int>, 8> m_heights {};
    mutable int m_next = 0;
};
