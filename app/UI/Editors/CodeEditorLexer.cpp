#include "UI/Editors/CodeEditorLexer.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

namespace {

constexpr int boldStyleOffset = 8;

} // namespace

CodeEditorLexer::CodeEditorLexer(QObject *parent)
    : QsciLexerCustom(parent)
{
    const QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont bold = QApplication::font();
    bold.setBold(true);
    setDefaultFont(monospaced);
    for (int colour = 0; colour < CodeHighlightPass::colourCount; ++colour) {
        setFont(monospaced, colour);
        setFont(bold, colour + boldStyleOffset);
    }
    applyPalette(QApplication::palette());
}

int CodeEditorLexer::styleNumber(CodeHighlightPass::Style style)
{
    return static_cast<int>(style.colour) + (style.bold ? boldStyleOffset : 0);
}

QColor CodeEditorLexer::colourFor(CodeHighlightPass::Colour colour, bool dark)
{
    using Colour = CodeHighlightPass::Colour;
    switch (colour) {
    case Colour::green:
        return dark ? QColor(0x7e, 0xd3, 0x8b) : QColor(0x1f, 0x7a, 0x34);
    case Colour::orange:
        return dark ? QColor(0xff, 0xa6, 0x57) : QColor(0xb3, 0x54, 0x00);
    case Colour::blue:
        return dark ? QColor(0x6c, 0xb6, 0xff) : QColor(0x0b, 0x5c, 0xd1);
    case Colour::teal:
        return dark ? QColor(0x4f, 0xd6, 0xd6) : QColor(0x0a, 0x7b, 0x83);
    case Colour::purple:
        return dark ? QColor(0xd2, 0xa8, 0xff) : QColor(0x82, 0x3f, 0xc9);
    case Colour::base:
        break;
    }
    return dark ? QColor(Qt::white) : QColor(Qt::black);
}

void CodeEditorLexer::applyPalette(const QPalette &palette)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    const QColor text = palette.color(QPalette::Text);
    const QColor paper = palette.color(QPalette::Base);
    setDefaultColor(text);
    setDefaultPaper(paper);
    for (int colour = 0; colour < CodeHighlightPass::colourCount; ++colour) {
        const auto which = static_cast<CodeHighlightPass::Colour>(colour);
        const QColor foreground = which == CodeHighlightPass::Colour::base ? text : colourFor(which, dark);
        for (int style : { colour, colour + boldStyleOffset }) {
            setColor(foreground, style);
            setPaper(paper, style);
        }
    }
}

const char *CodeEditorLexer::language() const
{
    return "Tandrel";
}

QString CodeEditorLexer::description(int style) const
{
    const int colour = style % boldStyleOffset;
    if (style < 0 || style >= 2 * boldStyleOffset || colour >= CodeHighlightPass::colourCount)
        return {};
    return QStringLiteral("Style %1").arg(style);
}

// Scintilla asks from the first unstyled position; every pass still covers the
// whole text, since a later line can change an earlier colour (a quote closed
// further on, a heading swallowing the next line).
void CodeEditorLexer::styleText(int, int)
{
    QsciScintilla *scintilla = editor();
    if (!scintilla)
        return;
    const QString text = scintilla->text();
    const auto runs = CodeHighlightPass::byteRuns(text, CodeHighlightPass::stylesFor(m_language, text));
    const int documentBytes = scintilla->length();
    startStyling(0);
    int styledBytes = 0;
    for (const auto &run : runs) {
        const int length = std::min(run.lengthBytes, documentBytes - styledBytes);
        if (length <= 0)
            break;
        setStyling(length, styleNumber(run.style));
        styledBytes += length;
    }
    if (styledBytes < documentBytes)
        setStyling(documentBytes - styledBytes, 0);
}
