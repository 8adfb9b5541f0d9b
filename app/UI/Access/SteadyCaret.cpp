#include "UI/Access/SteadyCaret.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>

namespace {

// Above this many costly characters a blink's redraw takes longer than tens
// of milliseconds on an ordinary machine (64 rockets: 19 ms each time).
constexpr int costlyCharactersAllowed = 64;

// The field whose caret blinks while `widget` has the keys: the widget
// itself, or a field that hands its focus to it (a spin box's, an editable
// combo box's).
QLineEdit *blinkingFieldOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return field;
    for (QLineEdit *field : widget->findChildren<QLineEdit *>(Qt::FindDirectChildrenOnly)) {
        if (field->focusProxy() == widget)
            return field;
    }
    return nullptr;
}

} // namespace

void SteadyCaret::installEverywhere()
{
    static bool installed = false;
    if (installed || !qApp)
        return;
    installed = true;
    new SteadyCaret(qApp);
}

bool SteadyCaret::keepsStill(const QString &text)
{
    int costly = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() || unit == QChar(0xFE0F)) {
            if (++costly > costlyCharactersAllowed)
                return true;
        }
    }
    return false;
}

SteadyCaret::SteadyCaret(QObject *parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    follow(QApplication::focusWidget());
}

void SteadyCaret::follow(QWidget *now)
{
    QLineEdit *field = blinkingFieldOf(now);
    if (field != m_field) {
        disconnect(m_textWatch);
        m_field = field;
        if (field)
            m_textWatch = connect(field, &QLineEdit::textChanged, this, &SteadyCaret::settle);
    }
    settle();
}

void SteadyCaret::settle()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const bool still = m_field && keepsStill(m_field->text());
    if (still && m_heldFlashTime < 0) {
        m_heldFlashTime = hints->cursorFlashTime();
        // Qt's field then stops its blink and shows its caret.
        hints->setCursorFlashTime(0);
    } else if (!still && m_heldFlashTime >= 0) {
        const int flashTime = m_heldFlashTime;
        m_heldFlashTime = -1;
        hints->setCursorFlashTime(flashTime);
    }
}
