#pragma once

#include "Library/SkillFileLanguage.h"
#include "UI/Editors/CodeHighlightPass.h"

#include <Qsci/qscilexercustom.h>

class QPalette;

// Scintilla's side of the code editor's colouring: whenever Scintilla asks for
// styles, the whole text is styled again by CodeHighlightPass.
class CodeEditorLexer : public QsciLexerCustom
{
    Q_OBJECT

public:
    explicit CodeEditorLexer(QObject *parent = nullptr);

    SkillFileLanguage highlightLanguage() const { return m_language; }
    void setHighlightLanguage(SkillFileLanguage language) { m_language = language; }

    // Our own colours for a light or a dark palette, chosen by its base colour.
    void applyPalette(const QPalette &palette);
    static QColor colourFor(CodeHighlightPass::Colour colour, bool dark);

    static int styleNumber(CodeHighlightPass::Style style);

    const char *language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;

private:
    SkillFileLanguage m_language = SkillFileLanguage::plainText;
};
