#include "Support/WidgetLines.h"

#include "UI/Access/BoundedText.h"

#include <Qsci/qsciscintillabase.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <vector>

namespace tandrel::test {
namespace {

long send(QsciScintillaBase *editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return editor->SendScintilla(message, wParam, lParam);
}

// Scintilla's screen lines: each line's start and, wrapped, where the next
// character is drawn lower. In characters.
std::vector<int> scintillaStarts(QsciScintillaBase *editor, int linesEach, int *count)
{
    const long length = send(editor, QsciScintillaBase::SCI_GETLENGTH);
    QByteArray bytes(qsizetype(length) + 1, '\0');
    send(editor, QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(bytes.size()),
        reinterpret_cast<long>(bytes.data()));
    bytes.truncate(qsizetype(length));
    const bool utf8 = send(editor, QsciScintillaBase::SCI_GETCODEPAGE) == QsciScintillaBase::SC_CP_UTF8;
    const auto charactersBefore = [&](long byte) {
        const QByteArray head = bytes.left(qsizetype(byte));
        return int((utf8 ? QString::fromUtf8(head) : QString::fromLatin1(head)).toUcs4().size());
    };
    *count = charactersBefore(length);
    const bool wraps = send(editor, QsciScintillaBase::SCI_GETWRAPMODE) != QsciScintillaBase::SC_WRAP_NONE;
    const long lines = send(editor, QsciScintillaBase::SCI_GETLINECOUNT);
    std::vector<int> starts;
    for (long line = 0; line < lines && int(starts.size()) < linesEach; ++line) {
        long position = send(editor, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        if (line > 0)
            starts.push_back(charactersBefore(position));
        if (!wraps || send(editor, QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(line)) <= 1)
            continue;
        const long end = send(editor, QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        long y = send(editor, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position);
        while (position < end) {
            const long next = send(editor, QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
            if (next <= position || next >= end)
                break;
            const long nextY = send(editor, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, next);
            if (nextY != y)
                starts.push_back(charactersBefore(next));
            y = nextY;
            position = next;
        }
    }
    return starts;
}

// A text document's paragraphs and the lines its layout makes of them.
std::vector<int> documentStarts(QTextDocument *document, int linesEach, int *count)
{
    QTextCursor all(document);
    all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString text = all.selectedText();
    *count = BoundedText::characters(text, int(text.size()));
    std::vector<int> starts;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid() && int(starts.size()) < linesEach;
         block = block.next()) {
        if (block != document->begin())
            starts.push_back(BoundedText::characters(text, block.position()));
        if (!block.isVisible() || !layout)
            continue;
        layout->blockBoundingRect(block);
        const QTextLayout *lines = block.layout();
        for (int i = 1; lines && i < lines->lineCount(); ++i)
            starts.push_back(BoundedText::characters(text, block.position() + lines->lineAt(i).textStart()));
    }
    return starts;
}

} // namespace

QString widgetLinesNow(int linesEach)
{
    QStringList said;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (!widget->isVisible())
            continue;
        int count = 0;
        std::vector<int> starts;
        // Scintilla's caret stops at every code point (between a letter and
        // its marks); Qt's widgets' at graphemes.
        bool codePoints = false;
        if (auto *scintilla = qobject_cast<QsciScintillaBase *>(widget)) {
            starts = scintillaStarts(scintilla, linesEach, &count);
            codePoints = true;
        }
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            starts = documentStarts(plain->document(), linesEach, &count);
        else if (auto *rich = qobject_cast<QTextEdit *>(widget))
            starts = documentStarts(rich->document(), linesEach, &count);
        else if (auto *field = qobject_cast<QLineEdit *>(widget))
            count = int(field->text().toUcs4().size());
        else
            continue;
        QStringList listed;
        for (const int start : starts)
            listed << QString::number(start);
        const QPoint place = widget->mapToGlobal(QPoint(0, 0));
        said << QStringLiteral("%1 %2 %3 %4 %5\t%6\t%7")
                    .arg(place.x())
                    .arg(place.y())
                    .arg(widget->width())
                    .arg(widget->height())
                    .arg(count)
                    .arg(listed.join(QLatin1Char(',')))
                    .arg(codePoints ? QStringLiteral("code points") : QStringLiteral("graphemes"));
    }
    return said.join(QLatin1Char('\n'));
}

} // namespace tandrel::test
