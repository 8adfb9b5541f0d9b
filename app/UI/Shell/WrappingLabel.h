#pragma once

#include <QLabel>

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
    QString layoutKey() const;

    mutable QString m_key;
    mutable std::array<std::pair<int, int>, 4> m_heights {};
    mutable int m_next = 0;
};
