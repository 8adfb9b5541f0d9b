#include "UI/Text/WrappedMessageLabel.h"

#include "UI/Companion/SafeToolTip.h"

namespace {

// A zero-width space: a place to break a line that shows nothing.
constexpr QChar kBreak(0x200B);

} // namespace

WrappedMessageLabel::WrappedMessageLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Its text's width never widens the pane; the height follows the lines.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedMessageLabel::setFullText(const QString &text)
{
    m_fullText = text;
    const QString shown = breakable(text);
    // Named by its words: a reader would spell out or stop at the break marks.
    // Named first, so that the new text sends one change of name, not two.
    setAccessibleName(shown == text ? QString() : text);
    setText(shown);
    setToolTip(SafeToolTip::text(text));
    updateGeometry();
}

QString WrappedMessageLabel::breakable(const QString &text)
{
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        shown.append(c);
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            shown.append(kBreak);
    }
    return shown;
}
