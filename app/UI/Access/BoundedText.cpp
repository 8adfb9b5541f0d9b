#include "UI/Access/BoundedText.h"

#include "UI/Access/RangeQuestions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// A line of the widget's: [start, end).
struct Window
{
    int start = 0;
    int end = 0;
};

bool insidePair(const QString &text, int position)
{
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate();
}

// Whether the widget's line start `position` is one here: inside the text,
// never inside a surrogate pair.
bool usable(const QString &text, int position)
{
    return position > 0 && position < text.size() && !insidePair(text, position);
}

// The widget's line holding unit `offset` (0 <= offset < length).
Window lineAt(const QString &text, const std::vector<int> &starts, int offset)
{
    Window window { 0, int(text.size()) };
    auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    for (auto before = next; before != starts.begin();) {
        --before;
        if (usable(text, *before)) {
            window.start = *before;
            break;
        }
    }
    for (; next != starts.end(); ++next) {
        if (usable(text, *next)) {
            window.end = *next;
            break;
        }
    }
    return window;
}

qint64 readSoFar = 0;

// Every place a piece of that kind begins inside `window`, in order, its
// start and end both included. The finder reads only the window, is asked
// at most once per position and only ever forwards: nothing it answers can
// keep the walk going.
std::vector<int> starts(const QString &text, Window window, QAccessible::TextBoundaryType kind,
    const std::vector<int> &wraps, bool codePoints)
{
    std::vector<int> found { window.start };
    auto add = [&](int position) {
        if (position > found.back() && position < window.end && !insidePair(text, position))
            found.push_back(position);
    };
    switch (kind) {
    case QAccessible::LineBoundary:
        for (const int wrap : wraps)
            add(wrap);
        break;
    case QAccessible::CharBoundary:
        if (codePoints) {
            BoundedText::countRead(window.end - window.start);
            // Where the caret stops: every code point, a CRLF whole.
            for (int position = window.start + 1; position < window.end; ++position) {
                if (!(text.at(position) == QLatin1Char('\n') && text.at(position - 1) == QLatin1Char('\r')))
                    add(position);
            }
            break;
        }
        [[fallthrough]];
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        const auto type = kind == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme
            : kind == QAccessible::WordBoundary             ? QTextBoundaryFinder::Word
                                                            : QTextBoundaryFinder::Sentence;
        const int length = window.end - window.start;
        BoundedText::countRead(length);
        QTextBoundaryFinder finder(type, QStringView(text).mid(window.start, length));
        if (!finder.isValid())
            break;
        finder.toStart();
        for (int step = 0; step < length; ++step) {
            const int position = int(finder.toNextBoundary());
            if (position <= found.back() - window.start || position >= length)
                break;
            // A word begins where a word starts: the space and marks after
            // it belong to it, as a reader moving word by word expects.
            if (type != QTextBoundaryFinder::Word
                || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
                add(window.start + position);
        }
        break;
    }
    default:
        break;
    }
    found.push_back(window.end);
    return found;
}

bool regionalIndicatorAt(const QString &text, int position)
{
    return position >= 0 && position + 1 < text.size() && text.at(position).unicode() == 0xD83C
        && text.at(position + 1).unicode() >= 0xDDE6 && text.at(position + 1).unicode() <= 0xDDFF;
}

// Whether a boundary found at `position` may depend on more of the text
// before it than was read: between two regional indicators, which pair from
// the first of their run.
bool mayDependOnMore(const QString &text, int position)
{
    return regionalIndicatorAt(text, position - 2) && regionalIndicatorAt(text, position);
}

bool readInStretches(QAccessible::TextBoundaryType kind)
{
    return kind == QAccessible::CharBoundary || kind == QAccessible::WordBoundary
        || kind == QAccessible::SentenceBoundary;
}

// The first place at or after `position` where a piece of that kind begins,
// found among the text near it; where none is near (a sentence or word
// longer than that), a character's start, and failing that the first place
// outside a surrogate pair.
int pieceStartFrom(const QString &text, Window line, int position, QAccessible::TextBoundaryType kind,
    const BoundedText::Lines &lines)
{
    if (position >= line.end)
        return line.end;
    const int reach = std::max(8, lines.stretch / 8);
    const Window near { std::max(line.start, position - reach), std::min(line.end, position + reach) };
    std::vector<QAccessible::TextBoundaryType> kinds { kind };
    if (kind == QAccessible::SentenceBoundary)
        kinds.push_back(QAccessible::WordBoundary);
    if (kind != QAccessible::CharBoundary)
        kinds.push_back(QAccessible::CharBoundary);
    for (const QAccessible::TextBoundaryType each : kinds) {
        for (const int found : starts(text, near, each, {}, lines.codePoints)) {
            if (found >= position && (found < near.end || near.end == line.end) && !mayDependOnMore(text, found))
                return found;
        }
    }
    while (position < line.end && insidePair(text, position))
        ++position;
    return position;
}

// The stretch of `line` holding `unit` where pieces of that kind are looked
// for: the whole line unless it is long; then one of the stretches it is
// cut in, the same for every position in it, each beginning where a piece
// begins near a multiple of Lines::stretch.
Window stretchAt(const QString &text, Window line, int unit, QAccessible::TextBoundaryType kind,
    const BoundedText::Lines &lines)
{
    const int step = std::max(16, lines.stretch);
    if (!readInStretches(kind) || line.end - line.start <= 2 * step)
        return line;
    const auto edge = [&](int index) {
        return index <= 0 ? line.start : pieceStartFrom(text, line, line.start + index * step, kind, lines);
    };
    int index = (unit - line.start) / step;
    int start = edge(index);
    int end = 0;
    if (unit < start) {
        end = start;
        start = edge(--index);
    } else {
        end = edge(index + 1);
    }
    return { start, end };
}

} // namespace

namespace BoundedText {

Span span(const QString &text, int offset, QAccessible::TextBoundaryType kind, Side side, const Lines &lines)
{
    const int length = int(text.size());
    if (length == 0 || offset < 0)
        return {};
    if (offset > length)
        return { length, length };
    std::vector<int> wraps;
    if (kind == QAccessible::LineBoundary) {
        wraps = lines.wraps;
        std::sort(wraps.begin(), wraps.end());
    }
    const bool whole = kind != QAccessible::CharBoundary && kind != QAccessible::WordBoundary
        && kind != QAccessible::SentenceBoundary && kind != QAccessible::LineBoundary
        && kind != QAccessible::ParagraphBoundary;
    const auto windowAt = [&](int unit) {
        return whole ? Window { 0, length } : stretchAt(text, lineAt(text, lines.starts, unit), unit, kind, lines);
    };
    const auto boundsOf = [&](Window window) { return starts(text, window, kind, wraps, lines.codePoints); };
    // The piece at the end is the last one, save a character, which is
    // nothing there.
    const Window window = windowAt(std::min(offset, length - 1));
    const std::vector<int> bounds = boundsOf(window);
    Span at;
    if (offset == length) {
        at = kind == QAccessible::CharBoundary ? Span { length, length }
                                               : Span { bounds[bounds.size() - 2], length };
    } else {
        const auto next = std::upper_bound(bounds.begin(), bounds.end(), offset);
        at = { *(next - 1), *next };
    }
    switch (side) {
    case Side::At:
        return at;
    case Side::Before: {
        if (at.start == 0)
            return {};
        if (at.start > window.start) {
            const auto here = std::lower_bound(bounds.begin(), bounds.end(), at.start);
            return { *(here - 1), at.start };
        }
        const std::vector<int> previous = boundsOf(windowAt(at.start - 1));
        return { previous[previous.size() - 2], at.start };
    }
    case Side::After: {
        if (at.end >= length)
            return { length, length };
        if (at.end < window.end) {
            const auto here = std::lower_bound(bounds.begin(), bounds.end(), at.end);
            return { at.end, *(here + 1) };
        }
        const std::vector<int> next = boundsOf(windowAt(at.end));
        return { at.end, next[1] };
    }
    }
    return at;
}

qint64 unitsRead()
{
    return readSoFar;
}

void countRead(qint64 units)
{
    readSoFar += std::max<qint64>(0, units);
}

int characters(const QString &text, int units)
{
    const int length = int(text.size());
    if (units <= 0)
        return units;
    int counted = 0;
    const int upTo = std::min(units, length);
    for (int i = 0; i < upTo; ++i) {
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++counted;
    }
    return units > length ? counted + (units - length) : counted;
}

int units(const QString &text, int characters)
{
    const int length = int(text.size());
    if (characters <= 0)
        return characters;
    int i = 0;
    for (int counted = 0; i < length && counted < characters; ++counted) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
    }
    if (i < length)
        return i;
    return length + std::max(0, characters - BoundedText::characters(text, length));
}

char32_t codePointAt(QStringView text, qsizetype at, qsizetype *next)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *next = at + 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    *next = at + 1;
    return c.unicode();
}

bool setsDirection(QChar::Direction direction)
{
    switch (direction) {
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirPDF:
    case QChar::DirRLI:
    case QChar::DirLRI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

bool onlyLeftToRight(QStringView text)
{
    for (qsizetype at = 0, next = 0; at < text.size(); at = next) {
        const QChar::Direction direction = QChar::direction(codePointAt(text, at, &next));
        if (direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN
            || setsDirection(direction))
            return false;
    }
    return true;
}

} // namespace BoundedText

namespace {

constexpr int checkpointStep = 256;
constexpr const char *changesProperty = "_tandrel_text_changes";

bool startsACharacter(const QString &text, int unit)
{
    return !insidePair(text, unit);
}

} // namespace

void BoundedTextInterface::bumpChanges(QObject *object)
{
    object->setProperty(changesProperty, object->property(changesProperty).toLongLong() + 1);
}

qint64 BoundedTextInterface::changesOf(const QObject *object)
{
    return object->property(changesProperty).toLongLong();
}

std::shared_ptr<const BoundedTextInterface::Read> BoundedTextInterface::read() const
{
    const qint64 version = textVersion();
    if (m_read && version >= 0 && m_read->version == version)
        return m_read;
    QString all = unitText();
    // Read again every time: kept while it reads the same.
    BoundedText::countRead(all.size());
    if (m_read && version < 0 && m_read->version < 0 && m_read->all == all)
        return m_read;
    auto fresh = std::make_shared<Read>();
    fresh->version = version;
    fresh->lineStarts = unitLineStarts(all);
    const int length = int(all.size());
    int counted = 0;
    for (int i = 0; i < length; ++i) {
        if (!startsACharacter(all, i))
            continue;
        if (counted % checkpointStep == 0)
            fresh->checkpoints.push_back(i);
        ++counted;
    }
    fresh->characters = counted;
    fresh->all = std::move(all);
    m_read = fresh;
    return m_read;
}

int BoundedTextInterface::charactersOf(int units) const
{
    if (units <= 0)
        return units;
    const std::shared_ptr<const Read> text = read();
    const QString &all = text->all;
    const int length = int(all.size());
    if (units >= length)
        return text->characters + (units - length);
    const auto after = std::upper_bound(text->checkpoints.begin(), text->checkpoints.end(), units);
    const auto k = int(after - text->checkpoints.begin()) - 1;
    int counted = k * checkpointStep;
    BoundedText::countRead(units - text->checkpoints[size_t(k)]);
    for (int i = text->checkpoints[size_t(k)]; i < units; ++i) {
        if (startsACharacter(all, i))
            ++counted;
    }
    return counted;
}

int BoundedTextInterface::unitsOf(int offset) const
{
    const std::shared_ptr<const Read> text = read();
    const int length = int(text->all.size());
    if (offset == -1)
        return length;
    if (offset <= 0)
        return offset;
    if (offset >= text->characters)
        return length + (offset - text->characters);
    const int k = offset / checkpointStep;
    int unit = text->checkpoints[size_t(k)];
    const int from = unit;
    for (int counted = k * checkpointStep; counted < offset; ++counted) {
        ++unit;
        while (unit < length && !startsACharacter(text->all, unit))
            ++unit;
    }
    BoundedText::countRead(unit - from);
    return unit;
}

int BoundedTextInterface::unitsOf(const QString &all, int offset)
{
    return offset == -1 ? int(all.size()) : BoundedText::units(all, offset);
}

QString BoundedTextInterface::piece(int offset, QAccessible::TextBoundaryType boundaryType,
    BoundedText::Side side, int *startOffset, int *endOffset) const
{
    const std::shared_ptr<const Read> text = read();
    const QString &all = text->all;
    int at = offset;
    if (offset == -1)
        at = int(all.size());
    else if (offset == -2)
        at = unitCursor();
    else
        at = unitsOf(offset);
    BoundedText::Lines lines;
    lines.starts = text->lineStarts;
    lines.codePoints = caretStepsOverCodePoints();
    if (boundaryType == QAccessible::LineBoundary)
        lines.wraps = unitWraps(std::clamp(at, 0, int(all.size())));
    const BoundedText::Span found = BoundedText::span(all, at, boundaryType, side, lines);
    *startOffset = charactersOf(found.start);
    *endOffset = charactersOf(found.end);
    return all.mid(found.start, found.end - found.start);
}

QString BoundedTextInterface::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::Before, startOffset, endOffset);
}

QString BoundedTextInterface::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::After, startOffset, endOffset);
}

QString BoundedTextInterface::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset, int *endOffset) const
{
    return piece(offset, boundaryType, BoundedText::Side::At, startOffset, endOffset);
}

QString BoundedTextInterface::attributes(int offset, int *startOffset, int *endOffset) const
{
    const std::shared_ptr<const Read> text = read();
    int start = 0;
    int end = int(text->all.size());
    const QString said = unitAttributes(unitsOf(offset), &start, &end);
    *startOffset = charactersOf(start);
    *endOffset = charactersOf(end);
    return said;
}

QString BoundedTextInterface::unitAttributes(int, int *startOffset, int *endOffset) const
{
    *startOffset = 0;
    *endOffset = int(read()->all.size());
    return {};
}

void BoundedTextInterface::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void BoundedTextInterface::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    int start = 0;
    int end = 0;
    unitSelection(selectionIndex, &start, &end);
    *startOffset = charactersOf(start);
    *endOffset = charactersOf(end);
}

int BoundedTextInterface::selectionCount() const
{
    return unitSelectionCount();
}

void BoundedTextInterface::removeSelection(int selectionIndex)
{
    removeUnitSelection(selectionIndex);
}

void BoundedTextInterface::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    const int length = int(read()->all.size());
    setUnitSelection(selectionIndex, std::clamp(unitsOf(startOffset), 0, length),
        std::clamp(unitsOf(endOffset), 0, length));
}

int BoundedTextInterface::cursorPosition() const
{
    return charactersOf(unitCursor());
}

void BoundedTextInterface::setCursorPosition(int position)
{
    setUnitCursor(std::clamp(unitsOf(position), 0, int(read()->all.size())));
}

QString BoundedTextInterface::text(int startOffset, int endOffset) const
{
    const std::shared_ptr<const Read> text = read();
    const int length = int(text->all.size());
    int end = endOffset < 0 ? length : std::min(length, unitsOf(endOffset));
    int start = startOffset < 0 ? 0 : std::clamp(unitsOf(startOffset), 0, end);
    return text->all.mid(start, end - start);
}

int BoundedTextInterface::characterCount() const
{
    return read()->characters;
}

QRect BoundedTextInterface::characterRect(int offset) const
{
    // The bridge answers a range's extents by asking each of its characters
    // in turn, from its start (one before the text, too), and uniting the
    // answers. The first is answered as asked, since a single character's
    // question looks the same; only the next one in the same call, with no
    // event between, proves the loop: it is given the union of the rest, and
    // the others are told empty.
    const std::optional<quint64> events = RangeQuestions::eventsSoFar();
    const bool sameCall = events && m_rangeRest.asking && *events == m_rangeRest.events;
    if (sameCall && offset == m_rangeRest.next && offset <= m_rangeRest.last) {
        ++m_rangeRest.next;
        QRect answer;
        if (!m_rangeRest.told) {
            m_rangeRest.told = true;
            answer = rangeExtents(offset, m_rangeRest.last);
        }
        m_rangeRest.events = RangeQuestions::eventsSoFar().value_or(0);
        return answer;
    }
    m_rangeRest = {};
    auto *self = dynamic_cast<QAccessibleInterface *>(const_cast<BoundedTextInterface *>(this));
    const std::optional<int> last = RangeQuestions::rangeFrom(self, offset);
    const QRect answer = characterRectAsked(offset);
    const std::optional<quint64> after = RangeQuestions::eventsSoFar();
    if (last && after)
        m_rangeRest = { true, false, offset + 1, *last < 0 ? characterCount() : *last, *after };
    return answer;
}

QRect BoundedTextInterface::characterRectAsked(int offset) const
{
    const int length = int(read()->all.size());
    const int start = unitsOf(offset);
    if (offset < 0 || start < 0 || start >= length)
        return {};
    return unitCharacterRect(start, unitsOf(offset + 1));
}

QRect BoundedTextInterface::rangeExtents(int startOffset, int lastOffset) const
{
    const int count = characterCount();
    const int from = std::max(0, startOffset);
    const int end = std::min(lastOffset < 0 ? count : lastOffset + 1, count);
    if (from >= end)
        return {};
    return unitRangeRect(unitsOf(from), unitsOf(end));
}

QRect BoundedTextInterface::unitRangeRect(int start, int end) const
{
    const std::shared_ptr<const Read> text = read();
    const QString &all = text->all;
    end = std::min(end, int(all.size()));
    QRect united;
    for (int unit = std::max(0, start); unit < end;) {
        const int next = unit + (all.at(unit).isHighSurrogate() && unit + 1 < all.size() ? 2 : 1);
        united |= unitCharacterRect(unit, next);
        BoundedText::countRead(next - unit);
        unit = next;
    }
    return united;
}

int BoundedTextInterface::offsetAtPoint(const QPoint &point) const
{
    const int at = unitOffsetAtPoint(point);
    return at < 0 ? at : charactersOf(at);
}

void BoundedTextInterface::scrollToSubstring(int startIndex, int endIndex)
{
    const int length = int(read()->all.size());
    unitScrollTo(std::clamp(unitsOf(startIndex), 0, length), std::clamp(unitsOf(endIndex), 0, length));
}

namespace {

QAccessible::UpdateHandler passedTo = nullptr;

// Hands `event` on as Qt would have: through whoever handled it before.
void handOn(QAccessibleEvent *event)
{
    const QAccessible::UpdateHandler self = QAccessible::installUpdateHandler(passedTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(self);
}

// How many characters `text` holds, as AT-SPI counts them.
int charactersIn(const QString &text)
{
    return BoundedText::characters(text, int(text.size()));
}

// The bridge tells a change's length in UTF-16 units, the text's own
// offsets in characters: after a letter beyond the BMP (an emoji, 𝔸) a
// reader's idea of the text slid by one for each. Where the bridge is
// the next to hear (no other handler after this one), a change whose text
// holds such a letter is told here, as the bridge would, with its length in
// characters; anything else is left to the bridge. An editor tells what it
// removed as that many spaces: the text kept from before the change, when
// its length shows it is that text, tells what it was (`position` -1: the
// widget tells its place in characters, and what it removed as it was).
bool toldOnTheBus(QAccessibleEvent *event, int atCharacter, int position, const QString &before, int unitsNow)
{
    if (passedTo)
        return false;
    QString removed;
    QString inserted;
    if (event->type() == QAccessible::TextInserted)
        inserted = static_cast<QAccessibleTextInsertEvent *>(event)->textInserted();
    else if (event->type() == QAccessible::TextRemoved)
        removed = static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved();
    else {
        removed = static_cast<QAccessibleTextUpdateEvent *>(event)->textRemoved();
        inserted = static_cast<QAccessibleTextUpdateEvent *>(event)->textInserted();
    }
    if (!removed.isEmpty() && before.size() == unitsNow - inserted.size() + removed.size()
        && position >= 0 && position + removed.size() <= before.size())
        removed = before.mid(position, removed.size());
    if (charactersIn(removed) == removed.size() && charactersIn(inserted) == inserted.size())
        return false;
    QDBusConnection bus(QStringLiteral("a11y"));
    QAccessibleInterface *iface = event->accessibleInterface();
    if (!bus.isConnected() || !iface)
        return false;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(iface));
    const auto tell = [&](const QString &kind, const QString &text) {
        if (text.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("TextChanged"));
        signal << kind << atCharacter << charactersIn(text) << QVariant::fromValue(QDBusVariant(text))
               << QVariant::fromValue(QMap<QString, QVariant>());
        bus.send(signal);
    };
    tell(QStringLiteral("delete"), removed);
    tell(QStringLiteral("insert"), inserted);
    return true;
}

// A widget says where its text changed in UTF-16 positions; the bridge hands
// that on as is. The text before the change is the same before and after
// it, so the place in characters can be counted in the text as it is now.
void changesInCharacters(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved
        && type != QAccessible::TextUpdated) {
        handOn(event);
        return;
    }
    QAccessibleInterface *iface = event->accessibleInterface();
    auto *read = iface ? BoundedTextInterface::readHere(iface->textInterface()) : nullptr;
    if (!read) {
        handOn(event);
        return;
    }
    // The text changed: what was kept of it is read again.
    const QString before = read->keptText();
    read->forget();
    auto *change = static_cast<QAccessibleTextCursorEvent *>(event);
    int position = 0;
    if (type == QAccessible::TextInserted)
        position = static_cast<QAccessibleTextInsertEvent *>(event)->changePosition();
    else if (type == QAccessible::TextRemoved)
        position = static_cast<QAccessibleTextRemoveEvent *>(event)->changePosition();
    else
        position = static_cast<QAccessibleTextUpdateEvent *>(event)->changePosition();
    const int atCharacter = read->changesToldInCharacters() ? position : read->charactersOf(position);
    const int caret = read->cursorPosition();
    // A widget telling its places in characters still has the bridge
    // count the length in UTF-16 units: that is mended here too.
    if (toldOnTheBus(event, atCharacter, read->changesToldInCharacters() ? -1 : position, before, read->unitsOf(-1)))
        return;
    if (atCharacter == position && caret == change->cursorPosition()) {
        handOn(event);
        return;
    }
    if (type == QAccessible::TextInserted) {
        QAccessibleTextInsertEvent told(
            iface, atCharacter, static_cast<QAccessibleTextInsertEvent *>(event)->textInserted());
        told.setCursorPosition(caret);
        handOn(&told);
    } else if (type == QAccessible::TextRemoved) {
        QAccessibleTextRemoveEvent told(
            iface, atCharacter, static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved());
        told.setCursorPosition(caret);
        handOn(&told);
    } else {
        auto *replaced = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent told(iface, atCharacter, replaced->textRemoved(), replaced->textInserted());
        told.setCursorPosition(caret);
        handOn(&told);
    }
}

} // namespace

namespace {

std::unordered_set<const QAccessibleTextInterface *> &live()
{
    static std::unordered_set<const QAccessibleTextInterface *> interfaces;
    return interfaces;
}

} // namespace

BoundedTextInterface::BoundedTextInterface()
{
    live().insert(this);
}

BoundedTextInterface::~BoundedTextInterface()
{
    live().erase(this);
}

BoundedTextInterface *BoundedTextInterface::readHere(QAccessibleTextInterface *text)
{
    return text && live().contains(text) ? static_cast<BoundedTextInterface *>(text) : nullptr;
}

void BoundedTextInterface::convertEvents()
{
    static const bool installed = [] {
        passedTo = QAccessible::installUpdateHandler(&changesInCharacters);
        RangeQuestions::watch();
        return true;
    }();
    Q_UNUSED(installed);
}

EditorAccessible::EditorAccessible(QWidget *editor, QAccessible::Role role)
    : QAccessibleWidget(editor, role)
{
}

void *EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (readOnly())
        state.readOnly = true;
    else
        state.editable = true;
    state.selectableText = true;
    state.multiLine = true;
    return state;
}
