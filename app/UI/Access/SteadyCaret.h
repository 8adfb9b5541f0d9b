#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QFont;
class QLineEdit;
class QWidget;

// Qt redraws a one-line field whole at each blink of its caret and shapes
// its whole text anew each time (the field's layout keeps no glyphs), and a
// colour emoji's glyph is decoded from its picture at each shaping: a field
// holding a few thousand of them took longer to draw than a blink lasts, so
// the application drew without pause and answered a screen reader in
// seconds. While such a field has the keys its caret is shown without
// blinking; the blink comes back as the text or the focus moves on.
class SteadyCaret : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // Whether a field showing `text` in `font` keeps its caret still: laid
    // out as Qt draws it, more glyphs come from colour fonts than a blink can
    // afford to redraw.
    static bool keepsStill(const QString &text, const QFont &font);

private:
    explicit SteadyCaret(QObject *parent);
    void follow(QWidget *now);
    void settle();

    // The one-line field that has the keys, or the one inside the widget that
    // has them (a spin box's), and its text's watch.
    QPointer<QLineEdit> m_field;
    QMetaObject::Connection m_textWatch;
    // The application's blink while it is held still; -1 when not held.
    int m_heldFlashTime = -1;
};
