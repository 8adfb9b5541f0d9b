#include "UI/Access/SteadyCaret.h"

#include <QApplication>
#include <QGlyphRun>
#include <QHash>
#include <QLineEdit>
#include <QRawFont>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

// Above this many colour glyphs a blink's redraw takes longer than tens of
// milliseconds on an ordinary machine (64 rockets: 19 ms each time).
constexpr int colourGlyphsAllowed = 64;

// How many UTF-16 units are laid out at once while counting them.
constexpr qsizetype pieceLength = 256;

// Whether a font draws its glyphs from pictures or colour layers, decoded at
// each shaping: the tables of bitmap (CBLC, sbix), layered (COLR) and SVG
// colour fonts. Read once per font; a font whose tables cannot be
// reached counts as colour, so an unknown cost keeps the caret still.
bool drawsInColour(const QRawFont &font)
{
    if (!font.isValid())
        return true;
    // Keyed by the font itself (its engine: a file at a size); its family
    // name cannot be asked of every fallback font Qt picks.
    static QHash<QRawFont, bool> known;
    const auto found = known.constFind(font);
    if (found != known.constEnd())
        return *found;
    // CBLC indexes CBDT's pictures and is small; the other tables have no
    // small companion and are read whole this once.
    const bool colour = !font.fontTable("CBLC").isEmpty() || !font.fontTable("COLR").isEmpty()
        || !font.fontTable("sbix").isEmpty() || !font.fontTable("SVG ").isEmpty();
    known.insert(font, colour);
    return colour;
}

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

// The glyphs of `piece` that Qt draws from colour fonts, laid out as a field
// lays out its text: one line, its own font, Qt's own fallback; all of them
// when it cannot be laid out.
qsizetype colourGlyphsIn(const QString &piece, const QFont &font)
{
    QTextLayout layout(piece, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return piece.size();
    }
    // Left unsized as a field leaves it: the end of the layout gives the line
    // the whole piece.
    layout.endLayout();
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (drawsInColour(run.rawFont()))
            glyphs += run.glyphIndexes().size();
    }
    return glyphs;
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

bool SteadyCaret::keepsStill(const QString &text, const QFont &font)
{
    // Laid out a piece at a time, cut between graphemes so that a sequence
    // (a flag, a keycap, joined emoji) keeps its one glyph: shaping costs as
    // much as drawing, and a costly text is known after its first pieces.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype colourGlyphs = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(text.size(), start + pieceLength);
        if (end < text.size()) {
            graphemes.setPosition(end);
            if (!graphemes.isAtBoundary())
                end = graphemes.toNextBoundary();
            if (end <= start)
                end = text.size();
        }
        colourGlyphs += colourGlyphsIn(text.mid(start, end - start), font);
        if (colourGlyphs > colourGlyphsAllowed)
            return true;
        start = end;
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
    const bool still = m_field && keepsStill(m_field->displayText(), m_field->font());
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
