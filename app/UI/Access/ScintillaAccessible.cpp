#include "UI/Access/ScintillaAccessible.h"

#include <Qsci/qsciscintillabase.h>

#include <QAccessible>
#include <QHashFunctions>
#include <QPointer>

#include <algorithm>

namespace {

constexpr const char *toldCaretProperty = "_tandrel_accessible_caret";
constexpr const char *toldSelectionProperty = "_tandrel_accessible_selection";
constexpr const char *watchedProperty = "_tandrel_accessible_watched";

QsciScintillaBase *scintillaOf(QObject *object)
{
    return qobject_cast<QsciScintillaBase *>(object);
}

bool isUtf8(const QsciScintillaBase *editor)
{
    return editor->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE) == QsciScintillaBase::SC_CP_UTF8;
}

QByteArray encodedFor(const QsciScintillaBase *editor, const QString &text)
{
    return isUtf8(editor) ? text.toUtf8() : text.toLatin1();
}

// Bytes a UTF-16 unit takes in the document: a surrogate pair is four, told
// on its first half.
int bytesOfUnit(QChar unit, bool utf8)
{
    if (!utf8)
        return 1;
    const char16_t code = unit.unicode();
    if (code < 0x80)
        return 1;
    if (code < 0x800)
        return 2;
    if (QChar::isHighSurrogate(code))
        return 4;
    if (QChar::isLowSurrogate(code))
        return 0;
    return 3;
}

// The caret and the selection as a reader counts them, told when they change
// (QScintilla's own telling goes only to its own interface).
void tellCaret(QsciScintillaBase *editor)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor);
    QAccessibleTextInterface *text = iface ? iface->textInterface() : nullptr;
    if (!text)
        return;
    const int caret = text->cursorPosition();
    int start = 0;
    int end = 0;
    if (text->selectionCount() > 0)
        text->selection(0, &start, &end);
    const QPoint selection(start, end);
    const QVariant toldSelection = editor->property(toldSelectionProperty);
    if (toldSelection.isValid() ? toldSelection.toPoint() != selection : start != end) {
        editor->setProperty(toldSelectionProperty, selection);
        QAccessibleTextSelectionEvent event(editor, start, end);
        event.setCursorPosition(caret);
        QAccessible::updateAccessibility(&event);
    }
    const QVariant toldCaret = editor->property(toldCaretProperty);
    if (!toldCaret.isValid() || toldCaret.toInt() != caret) {
        editor->setProperty(toldCaretProperty, caret);
        QAccessibleTextCursorEvent event(editor, caret);
        QAccessible::updateAccessibility(&event);
    }
}

QAccessibleInterface *scintillaFactory(const QString &className, QObject *object)
{
    // Asked before QScintilla's own factory, which answers for the base class.
    if (className != QLatin1String("QsciScintilla") && className != QLatin1String("QsciScintillaBase"))
        return nullptr;
    QsciScintillaBase *editor = scintillaOf(object);
    if (!editor)
        return nullptr;
    if (!editor->property(watchedProperty).toBool()) {
        editor->setProperty(watchedProperty, true);
        BoundedTextInterface::countChanges(editor, &QsciScintillaBase::SCEN_CHANGE);
        QObject::connect(editor, &QsciScintillaBase::SCN_UPDATEUI, editor,
            [guarded = QPointer<QsciScintillaBase>(editor)](int) {
                if (guarded)
                    tellCaret(guarded);
            });
    }
    return new ScintillaAccessible(editor);
}

} // namespace

ScintillaAccessible::ScintillaAccessible(QsciScintillaBase *editor)
    : EditorAccessible(editor, QAccessible::EditableText)
{
}

void ScintillaAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(scintillaFactory);
        BoundedTextInterface::convertEvents();
        return true;
    }();
    Q_UNUSED(installed);
}

QsciScintillaBase *ScintillaAccessible::editor() const
{
    return static_cast<QsciScintillaBase *>(widget());
}

bool ScintillaAccessible::readOnly() const
{
    return editor()->SendScintilla(QsciScintillaBase::SCI_GETREADONLY) != 0;
}

QByteArray ScintillaAccessible::bytes() const
{
    const long length = std::max(0L, editor()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    QByteArray all(qsizetype(length) + 1, '\0');
    editor()->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(all.size()),
        static_cast<void *>(all.data()));
    all.truncate(qsizetype(length));
    return all;
}

QString ScintillaAccessible::decoded(const QByteArray &all) const
{
    return isUtf8(editor()) ? QString::fromUtf8(all) : QString::fromLatin1(all);
}

QString ScintillaAccessible::unitText() const
{
    return decoded(bytes());
}

std::vector<int> ScintillaAccessible::unitLineStarts(const QString &all) const
{
    // Scintilla's own lines (it ends one at CR, LF or CRLF, never at U+2028
    // or U+2029): where each begins, its byte position counted in `all`.
    QsciScintillaBase *sci = editor();
    const bool utf8 = isUtf8(sci);
    const long lines = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    std::vector<int> starts;
    starts.reserve(size_t(std::max(0L, lines - 1)));
    const int length = int(all.size());
    int unit = 0;
    long byte = 0;
    for (long line = 1; line < lines; ++line) {
        const long begins = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        while (byte < begins && unit < length) {
            const int step = all.at(unit).isHighSurrogate() && unit + 1 < length ? 2 : 1;
            byte += std::max(1, bytesOfUnit(all.at(unit), utf8) + (step == 2 ? bytesOfUnit(all.at(unit + 1), utf8) : 0));
            unit += step;
        }
        starts.push_back(unit);
    }
    return starts;
}

qint64 ScintillaAccessible::textVersion() const
{
    // The changes counted, with what Scintilla tells cheaply, so a change
    // made with its signals blocked is not missed either.
    QsciScintillaBase *sci = editor();
    const size_t version = qHashMulti(0, changesOf(sci), sci->SendScintilla(QsciScintillaBase::SCI_GETLENGTH),
        sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), sci->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE));
    return qint64(version & 0x7fffffffffffffffULL);
}

const std::vector<long> &ScintillaAccessible::checkpointBytes(const std::shared_ptr<const Read> &text) const
{
    // Built once per text read, in one pass: every conversion afterwards
    // starts at the checkpoint before it and walks at most one step's worth.
    if (m_bytesRead == text)
        return m_checkpointBytes;
    const QString &all = text->all;
    const bool utf8 = isUtf8(editor());
    m_checkpointBytes.clear();
    m_checkpointBytes.reserve(text->checkpoints.size());
    long byte = 0;
    size_t next = 0;
    for (int i = 0; i < all.size() && next < text->checkpoints.size(); ++i) {
        if (i == text->checkpoints[next]) {
            m_checkpointBytes.push_back(byte);
            ++next;
        }
        byte += bytesOfUnit(all.at(i), utf8);
    }
    m_bytesRead = text;
    return m_checkpointBytes;
}

long ScintillaAccessible::byteOf(int units) const
{
    const std::shared_ptr<const Read> text = read();
    const QString &all = text->all;
    if (text->checkpoints.empty())
        return 0;
    const bool utf8 = isUtf8(editor());
    const int end = std::clamp(units, 0, int(all.size()));
    // Counted from the checkpoint before it, not from the start of its line.
    const std::vector<long> &bytes = checkpointBytes(text);
    const auto k = size_t(std::upper_bound(text->checkpoints.begin(), text->checkpoints.end(), end)
        - text->checkpoints.begin() - 1);
    long byte = bytes[k];
    BoundedText::countRead(end - text->checkpoints[k]);
    for (int i = text->checkpoints[k]; i < end; ++i)
        byte += bytesOfUnit(all.at(i), utf8);
    // A place inside a pair is the pair's start, where Scintilla has a place.
    if (end > 0 && end < all.size() && all.at(end).isLowSurrogate())
        byte -= bytesOfUnit(all.at(end - 1), utf8);
    return byte;
}

int ScintillaAccessible::unitOf(long byte) const
{
    const std::shared_ptr<const Read> text = read();
    const QString &all = text->all;
    if (byte <= 0 || text->checkpoints.empty())
        return 0;
    const bool utf8 = isUtf8(editor());
    const std::vector<long> &bytes = checkpointBytes(text);
    const auto k = size_t(std::upper_bound(bytes.begin(), bytes.end(), byte) - bytes.begin() - 1);
    long at = bytes[k];
    int unit = text->checkpoints[k];
    const int from = unit;
    // A byte inside a character counts as that character's start.
    while (unit < all.size()) {
        const int step = all.at(unit).isHighSurrogate() && unit + 1 < all.size() ? 2 : 1;
        const int size = bytesOfUnit(all.at(unit), utf8) + (step == 2 ? bytesOfUnit(all.at(unit + 1), utf8) : 0);
        if (at + std::max(1, size) > byte)
            break;
        at += std::max(1, size);
        unit += step;
    }
    BoundedText::countRead(unit - from);
    return unit;
}

int ScintillaAccessible::unitCursor() const
{
    return unitOf(editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void ScintillaAccessible::setUnitCursor(int position)
{
    editor()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(byteOf(position)));
}

int ScintillaAccessible::unitSelectionCount() const
{
    return editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) ? 0 : 1;
}

void ScintillaAccessible::unitSelection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || unitSelectionCount() == 0)
        return;
    *startOffset = unitOf(editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = unitOf(editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
}

void ScintillaAccessible::setUnitSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    editor()->SendScintilla(
        QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(byteOf(startOffset)), byteOf(endOffset));
}

void ScintillaAccessible::removeUnitSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    const long caret = editor()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    editor()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
}

QRect ScintillaAccessible::unitCharacterRect(int start, int end) const
{
    return byteCellRect(byteOf(start), byteOf(end));
}

QRect ScintillaAccessible::byteCellRect(long from, long to) const
{
    QsciScintillaBase *sci = editor();
    const long x = sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, from);
    const long y = sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, from);
    const long line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
    const long height = sci->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(line));
    const long nextX = sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, to);
    const long nextY = sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, to);
    // A line's end (or the last character of a wrapped screen line) has no
    // next character beside it.
    const int width = nextY == y ? int(std::max(1L, nextX - x)) : 1;
    const QPoint topLeft = sci->viewport()->mapToGlobal(QPoint(int(x), int(y)));
    return QRect(topLeft, QSize(width, int(std::max(1L, height))));
}

bool ScintillaAccessible::lineEdgesBound(int start, int end) const
{
    const std::shared_ptr<const Read> text = read();
    if (m_leftToRight.text != text)
        m_leftToRight = { text, BoundedText::onlyLeftToRight(text->all) };
    if (m_leftToRight.ordered)
        return true;
    // The whole lines the range is on: a letter drawn right to left moves
    // the characters around it on its line.
    const QString &all = text->all;
    const auto isEnd = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    qsizetype from = std::clamp<qsizetype>(start, 0, all.size());
    qsizetype to = std::clamp<qsizetype>(end, from, all.size());
    while (from > 0 && !isEnd(all.at(from - 1)))
        --from;
    while (to < all.size() && !isEnd(all.at(to)))
        ++to;
    return BoundedText::onlyLeftToRight(QStringView(all).mid(from, to - from));
}

QRect ScintillaAccessible::unitRangeRect(int start, int end) const
{
    QsciScintillaBase *sci = editor();
    // A wrapped line's screen lines are not known without walking it.
    if (sci->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE) != QsciScintillaBase::SC_WRAP_NONE)
        return BoundedTextInterface::unitRangeRect(start, end);
    const auto ask = [sci](unsigned int message, long position) {
        return sci->SendScintilla(message, static_cast<unsigned long>(position));
    };
    const long from = byteOf(start);
    const long to = byteOf(end);
    if (from >= to)
        return {};
    // Text drawn in both directions is asked character by character.
    if (!lineEdgesBound(start, end))
        return BoundedTextInterface::unitRangeRect(start, end);
    // Scintilla draws a line left to right, one character after another:
    // the characters of a line between two of them lie between their places.
    const long last = ask(QsciScintillaBase::SCI_POSITIONBEFORE, to);
    const long firstLine = ask(QsciScintillaBase::SCI_LINEFROMPOSITION, from);
    const long lastLine = ask(QsciScintillaBase::SCI_LINEFROMPOSITION, last);
    QRect united;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long begins = std::max(from, ask(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
        // A line the range goes on past ends with its line end's place.
        const long ends = line < lastLine ? ask(QsciScintillaBase::SCI_GETLINEENDPOSITION, line) : last;
        const QRect first = byteCellRect(begins, ask(QsciScintillaBase::SCI_POSITIONAFTER, begins));
        const QRect final = byteCellRect(ends, ask(QsciScintillaBase::SCI_POSITIONAFTER, ends));
        // An end drawn as nothing does not bound the others.
        if (first.isEmpty() || final.isEmpty())
            return BoundedTextInterface::unitRangeRect(start, end);
        united |= first | final;
    }
    return united;
}

int ScintillaAccessible::unitOffsetAtPoint(const QPoint &point) const
{
    QsciScintillaBase *sci = editor();
    const QPoint local = sci->viewport()->mapFromGlobal(point);
    if (!sci->viewport()->rect().contains(local))
        return -1;
    // The character drawn over the point, none beside a line's end.
    long at = sci->SendScintilla(QsciScintillaBase::SCI_CHARPOSITIONFROMPOINTCLOSE,
        static_cast<unsigned long>(local.x()), long(local.y()));
    if (at < 0)
        return -1;
    // Scintilla places characters at fractions of a pixel and tells them
    // whole: the answer is held to the places characterRect gives, so the
    // character at a point is always the one whose place holds it.
    const auto xOf = [sci](long position) {
        return sci->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, position);
    };
    const auto yOf = [sci](long position) {
        return sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position);
    };
    const auto step = [sci](unsigned int message, long position) {
        return sci->SendScintilla(message, static_cast<unsigned long>(position));
    };
    const long line = step(QsciScintillaBase::SCI_LINEFROMPOSITION, at);
    const long lineStart = step(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long lineEnd = step(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    while (local.x() < xOf(at)) {
        const long before = step(QsciScintillaBase::SCI_POSITIONBEFORE, at);
        if (at <= lineStart || before >= at || yOf(before) != yOf(at))
            return -1;
        at = before;
    }
    for (;;) {
        const long after = step(QsciScintillaBase::SCI_POSITIONAFTER, at);
        if (after <= at || yOf(after) != yOf(at) || local.x() < xOf(after))
            break;
        if (after >= lineEnd)
            return -1;
        at = after;
    }
    return unitOf(at);
}

void ScintillaAccessible::unitScrollTo(int startIndex, int endIndex)
{
    editor()->SendScintilla(
        QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(byteOf(endIndex)), byteOf(startIndex));
}

std::vector<int> ScintillaAccessible::unitWraps(int offset) const
{
    std::vector<int> wraps;
    QsciScintillaBase *sci = editor();
    if (sci->SendScintilla(QsciScintillaBase::SCI_GETWRAPMODE) == QsciScintillaBase::SC_WRAP_NONE)
        return wraps;
    const long lines = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const long line = sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(byteOf(offset)));
    for (long each = std::max(0L, line - 1); each <= std::min(lines - 1, line + 1); ++each) {
        if (sci->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, static_cast<unsigned long>(each)) <= 1)
            continue;
        // A screen line starts where the next character is drawn lower.
        long position = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(each));
        const long end = sci->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(each));
        long y = sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position);
        while (position < end) {
            const long next = sci->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
            if (next <= position || next >= end)
                break;
            const long nextY = sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, next);
            if (nextY != y)
                wraps.push_back(unitOf(next));
            y = nextY;
            position = next;
        }
    }
    return wraps;
}

void ScintillaAccessible::replaceBytes(long start, long end, const QString &text)
{
    QsciScintillaBase *sci = editor();
    const QByteArray encoded = encodedFor(sci, text);
    sci->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), std::max(start, end));
    sci->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(encoded.size()), encoded.constData());
}

void ScintillaAccessible::deleteText(int startOffset, int endOffset)
{
    if (readOnly())
        return;
    replaceBytes(byteOf(unitsOf(startOffset)), byteOf(unitsOf(endOffset)), QString());
}

void ScintillaAccessible::insertText(int offset, const QString &text)
{
    if (readOnly())
        return;
    const long at = byteOf(unitsOf(offset));
    replaceBytes(at, at, text);
}

void ScintillaAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (readOnly())
        return;
    replaceBytes(byteOf(unitsOf(startOffset)), byteOf(unitsOf(endOffset)), text);
}
