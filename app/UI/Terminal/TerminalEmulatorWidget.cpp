#include "UI/Terminal/TerminalEmulatorWidget.h"

#include "UI/Access/ReaderKeysFirst.h"
#include "UI/Terminal/TerminalAccessible.h"

#include <QAccessible>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>

#include <vterm.h>

#include <algorithm>
#include <iterator>
#include <utility>

struct TerminalEmulatorCallbacks
{
    static int damage(VTermRect, void *user)
    {
        static_cast<TerminalEmulatorWidget *>(user)->update();
        return 1;
    }
    static int moveRect(VTermRect dest, VTermRect source, void *user)
    {
        // Rows moved up or down (a scroll, of the screen or a region): what
        // changed is told by rows even when most of them did.
        if (dest.start_row != source.start_row)
            static_cast<TerminalEmulatorWidget *>(user)->m_rowsMoved = true;
        return 0; // drawn as damage
    }
    static int moveCursor(VTermPos position, VTermPos, int visible, void *user)
    {
        auto *widget = static_cast<TerminalEmulatorWidget *>(user);
        widget->m_cursorRow = position.row;
        widget->m_cursorColumn = position.col;
        widget->m_cursorVisible = visible != 0;
        widget->update();
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell *cells, void *user)
    {
        static_cast<TerminalEmulatorWidget *>(user)->scrolledOff(
            TerminalEmulatorWidget::rowOf(columns, [cells](int column) { return cells[column]; }).text);
        return 1;
    }
    static int setProperty(VTermProp property, VTermValue *, void *user)
    {
        // The other screen shown or left: told as one replace, not as rows.
        if (property == VTERM_PROP_ALTSCREEN)
            static_cast<TerminalEmulatorWidget *>(user)->m_screenSwitched = true;
        return 1;
    }
};

namespace {

VTermColor toVTermColor(const QColor &color)
{
    VTermColor result;
    vterm_color_rgb(&result, static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                    static_cast<uint8_t>(color.blue()));
    return result;
}

QColor toQColor(const VTermScreen *screen, VTermColor color, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return foreground ? TerminalEmulatorWidget::defaultForeground() : TerminalEmulatorWidget::defaultBackground();
    vterm_screen_convert_color_to_rgb(screen, &color);
    return QColor(color.rgb.red, color.rgb.green, color.rgb.blue);
}

VTermModifier modifiersOf(Qt::KeyboardModifiers modifiers)
{
    int result = VTERM_MOD_NONE;
    if (modifiers & Qt::ShiftModifier)
        result |= VTERM_MOD_SHIFT;
    if (modifiers & Qt::AltModifier)
        result |= VTERM_MOD_ALT;
    if (modifiers & Qt::ControlModifier)
        result |= VTERM_MOD_CTRL;
    return static_cast<VTermModifier>(result);
}

VTermKey specialKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VTERM_KEY_ENTER;
    case Qt::Key_Tab: return VTERM_KEY_TAB;
    case Qt::Key_Backspace: return VTERM_KEY_BACKSPACE;
    case Qt::Key_Escape: return VTERM_KEY_ESCAPE;
    case Qt::Key_Up: return VTERM_KEY_UP;
    case Qt::Key_Down: return VTERM_KEY_DOWN;
    case Qt::Key_Left: return VTERM_KEY_LEFT;
    case Qt::Key_Right: return VTERM_KEY_RIGHT;
    case Qt::Key_Insert: return VTERM_KEY_INS;
    case Qt::Key_Delete: return VTERM_KEY_DEL;
    case Qt::Key_Home: return VTERM_KEY_HOME;
    case Qt::Key_End: return VTERM_KEY_END;
    case Qt::Key_PageUp: return VTERM_KEY_PAGEUP;
    case Qt::Key_PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return static_cast<VTermKey>(VTERM_KEY_FUNCTION(key - Qt::Key_F1 + 1));
    return VTERM_KEY_NONE;
}

} // namespace

TerminalEmulatorWidget::TerminalEmulatorWidget(QWidget *parent)
    : QWidget(parent)
{
    TerminalAccessible::install();
    // A reader's key that reached the program would be typed into it.
    ReaderKeysFirst::install();
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(13);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 100);
    resize(800, 480);

    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &TerminalEmulatorWidget::onOutput, this);
    m_screen = vterm_obtain_screen(m_vterm);
    static const VTermScreenCallbacks callbacks = {
        &TerminalEmulatorCallbacks::damage, &TerminalEmulatorCallbacks::moveRect, &TerminalEmulatorCallbacks::moveCursor,
        &TerminalEmulatorCallbacks::setProperty, nullptr,
        nullptr, &TerminalEmulatorCallbacks::pushLine, nullptr,
    };
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    // A full-screen program's screen is its own: the rows under it come back
    // when it ends, as a terminal does.
    vterm_screen_enable_altscreen(m_screen, 1);
    VTermColor foreground = toVTermColor(defaultForeground());
    VTermColor background = toVTermColor(defaultBackground());
    vterm_state_set_default_colors(vterm_obtain_state(m_vterm), &foreground, &background);
    vterm_screen_reset(m_screen, 1);
    m_outputPaused.setSingleShot(true);
    connect(&m_outputPaused, &QTimer::timeout, this, &TerminalEmulatorWidget::outputPaused);
}

TerminalEmulatorWidget::~TerminalEmulatorWidget()
{
    vterm_free(m_vterm);
}

void TerminalEmulatorWidget::onOutput(const char *bytes, size_t length, void *self)
{
    Q_EMIT static_cast<TerminalEmulatorWidget *>(self)->keyboardOutput(
        QByteArray(bytes, static_cast<qsizetype>(length)));
}

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 character whose other
// bytes are still to come (0 when none do).
qsizetype unfinishedCharacter(const QByteArray &bytes)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const qsizetype length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// xterm's first switch to the other screen, mode 47, which libvterm knows
// only by its later name: ends of a read that may begin it are held back.
const QByteArray otherScreenShort = QByteArrayLiteral("\x1b[?47");
const QByteArray otherScreenLong = QByteArrayLiteral("\x1b[?1047");

qsizetype unfinishedScreenSwitch(const QByteArray &bytes)
{
    for (qsizetype length = otherScreenShort.size(); length > 0; --length) {
        if (bytes.endsWith(otherScreenShort.left(length)))
            return length;
    }
    return 0;
}

QByteArray withOtherScreenNamed(QByteArray bytes)
{
    bytes.replace(otherScreenShort + 'h', otherScreenLong + 'h');
    bytes.replace(otherScreenShort + 'l', otherScreenLong + 'l');
    return bytes;
}

} // namespace

void TerminalEmulatorWidget::feed(const QByteArray &received)
{
    // A read may end inside a character: its first bytes wait for the rest
    // (written apart, libvterm draws each half as a replacement character).
    QByteArray bytes = std::exchange(m_unfinished, {}) + received;
    const qsizetype unfinished = std::max(unfinishedCharacter(bytes), unfinishedScreenSwitch(bytes));
    m_unfinished = bytes.right(unfinished);
    bytes.chop(unfinished);
    bytes = withOtherScreenNamed(std::move(bytes));
    vterm_input_write(m_vterm, bytes.constData(), static_cast<size_t>(bytes.size()));
    vterm_screen_flush_damage(m_screen);
    update();
    m_sinceOutput.start();
    tellSoon();
}

namespace {

// Long enough to span a pseudo-terminal's reads of one burst, and Orca's
// reading of one telling before the next.
constexpr int outputPauseMs = 100;
// The longest anything waits to be told, output coming all the while.
constexpr int longestWaitMs = 250;
// A row left unfinished at the cursor waits for this quiet (longer than
// Orca takes over one telling), and no longer than the bound after it, so a
// progress row rewritten all the while is still told.
constexpr int unfinishedRowQuietMs = 300;
constexpr int longestRowWaitMs = 600;

} // namespace

void TerminalEmulatorWidget::tellSoon()
{
    if (m_outputPaused.isActive()) {
        const qint64 left = longestWaitMs - m_waitingSince.elapsed();
        m_outputPaused.start(int(std::clamp<qint64>(left, 0, outputPauseMs)));
        return;
    }
    if (m_sinceTold.isValid() && m_sinceTold.elapsed() < outputPauseMs) {
        m_waitingSince.start();
        m_outputPaused.start(int(outputPauseMs - m_sinceTold.elapsed()));
        return;
    }
    announceTextChange();
}

void TerminalEmulatorWidget::outputPaused()
{
    if (rowUnfinished()) {
        const qint64 quietLeft = unfinishedRowQuietMs - m_sinceOutput.elapsed();
        const qint64 boundLeft = longestRowWaitMs - m_waitingSince.elapsed();
        // A row that stops inside a word waits for the word's end as long
        // as the bound lets it: told now, the word is heard in two pieces.
        const bool insideWord = rowEndsInsideWord();
        if (boundLeft > 0 && (quietLeft > 0 || insideWord)) {
            m_outputPaused.start(int(insideWord ? boundLeft : std::min(quietLeft, boundLeft)));
            return;
        }
    }
    announceTextChange(true);
}

bool TerminalEmulatorWidget::rowUnfinished() const
{
    // The cursor stands after what is written in its row, and the row is
    // not told as it is: its writer may go on with it.
    const std::vector<Row> shown = screenRows();
    if (m_cursorRow < 0 || m_cursorRow >= int(shown.size()))
        return false;
    const Row &row = shown.at(size_t(m_cursorRow));
    if (row.text.isEmpty())
        return false;
    if (m_cursorColumn < int(row.columnStarts.size()) && row.columnStarts.at(size_t(m_cursorColumn)) < row.text.size())
        return false;
    const bool toldAsIs = m_scrolledOff.empty() && size_t(m_cursorRow) < m_toldRows.size()
        && m_toldRows.at(size_t(m_cursorRow)) == row.text;
    return !toldAsIs;
}

bool TerminalEmulatorWidget::rowEndsInsideWord() const
{
    const std::vector<Row> shown = screenRows();
    if (m_cursorRow < 0 || m_cursorRow >= int(shown.size()))
        return false;
    const QString &text = shown.at(size_t(m_cursorRow)).text;
    return !text.isEmpty() && (text.back().isLetterOrNumber() || text.back().isLowSurrogate());
}

QString TerminalEmulatorWidget::toldText() const
{
    return m_toldText;
}

int TerminalEmulatorWidget::toldCursorOffset() const
{
    return m_toldCursor;
}

void TerminalEmulatorWidget::keepTold(std::vector<Row> rows, int caret)
{
    QStringList lines(m_toldAbove.begin(), m_toldAbove.end());
    for (const Row &row : rows)
        lines << row.text;
    m_toldText = lines.join(QLatin1Char('\n'));
    m_toldCursor = toldAboveLength() + caret;
    m_toldLayout = std::move(rows);
    m_toldRowContinued.clear();
    ++m_toldVersion;
}

int TerminalEmulatorWidget::toldAboveLength() const
{
    int length = 0;
    for (const QString &row : m_toldAbove)
        length += int(row.size()) + 1;
    return length;
}

namespace {

// Screens of rows kept that scrolled off between two tellings: a burst
// longer than this is told from its last rows, after one line counting those
// before them, so a flood is not spoken for minutes (a reader reviews the
// screen as it is all the while).
constexpr int screensKeptScrolledOff = 4;

QString joined(const std::vector<QString> &rows, size_t from = 0)
{
    QString text;
    for (size_t i = from; i < rows.size(); ++i) {
        if (i > from)
            text += QLatin1Char('\n');
        text += rows[i];
    }
    return text;
}

// Characters (code points), as a reader counts offsets.
int charactersIn(const QString &text)
{
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isLowSurrogate(); }));
}

// The first `count` characters of `text`.
QString firstCharacters(const QString &text, int count)
{
    qsizetype units = 0;
    for (int seen = 0; units < text.size(); ++units) {
        if (!text.at(units).isLowSurrogate() && seen++ == count)
            break;
    }
    return text.left(units);
}

// Whether `rows` go on from `told`: every told row the same, the last one
// perhaps written on since.
bool goesOnFrom(const std::vector<QString> &told, const std::vector<QString> &rows)
{
    if (told.empty())
        return true;
    if (rows.size() < told.size())
        return false;
    for (size_t i = 0; i + 1 < told.size(); ++i) {
        if (rows[i] != told[i])
            return false;
    }
    return rows[told.size() - 1].startsWith(told.back());
}

// The rows of `before` kept in `after`, in order (the longest such run), as
// pairs of their places in each.
std::vector<std::pair<size_t, size_t>> keptRows(const std::vector<QString> &before, const std::vector<QString> &after)
{
    const size_t n = before.size();
    const size_t m = after.size();
    std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            longest[i][j] = before[i] == after[j] ? longest[i + 1][j + 1] + 1
                                                  : std::max(longest[i + 1][j], longest[i][j + 1]);
        }
    }
    std::vector<std::pair<size_t, size_t>> kept;
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (before[i] == after[j]) {
            kept.emplace_back(i++, j++);
        } else if (longest[i + 1][j] >= longest[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return kept;
}

// Whether most rows changed with no scroll to explain it (a clear, a
// redraw): then the screen is told anew rather than row by row.
bool mostlyRedrawn(const std::vector<QString> &told, const std::vector<QString> &rows)
{
    // Empty rows count for nothing: the cursor moved down into empty
    // space adds some, and redraws nothing.
    const auto written = [](const std::vector<QString> &all) {
        std::vector<QString> kept;
        std::copy_if(all.begin(), all.end(), std::back_inserter(kept), [](const QString &row) { return !row.isEmpty(); });
        return kept;
    };
    const std::vector<QString> before = written(told);
    const std::vector<QString> after = written(rows);
    if (before.empty())
        return false;
    return keptRows(before, after).size() * 2 < std::max(before.size(), after.size());
}

} // namespace

void TerminalEmulatorWidget::tellChangedRows(const std::vector<QString> &told, const std::vector<QString> &rows)
{
    std::vector<std::pair<size_t, size_t>> kept = keptRows(told, rows);
    kept.emplace_back(told.size(), rows.size());
    size_t i = 0; // the next told row
    size_t j = 0; // the next row now; the text told so far is rows[0, j) then told[i, end)
    for (const auto &[keptBefore, keptAfter] : kept) {
        if (keptBefore > i || keptAfter > j) {
            const std::vector<QString> gone(told.begin() + qsizetype(i), told.begin() + qsizetype(keptBefore));
            const std::vector<QString> added(rows.begin() + qsizetype(j), rows.begin() + qsizetype(keptAfter));
            const int above = charactersIn(joined(std::vector<QString>(rows.begin(), rows.begin() + qsizetype(j))));
            const int at = j > 0 ? above + 1 : 0;
            const bool rowsBelow = keptBefore < told.size();
            if (!gone.empty() && !added.empty()) {
                tellRemoved(at, joined(gone));
                tellInserted(at, joined(added));
            } else {
                // Whole rows with their line ends: the one after them, or
                // the one before them at the end of the text.
                const std::vector<QString> &changed = gone.empty() ? added : gone;
                QString text = joined(changed);
                int place = at;
                if (rowsBelow) {
                    text += QLatin1Char('\n');
                } else if (j > 0) {
                    place = above;
                    if (gone.empty()) {
                        // Added at the end: the line end of the row above
                        // alone, then the rows from their own start.
                        tellInserted(above, QStringLiteral("\n"));
                        place = above + 1;
                    } else {
                        text.prepend(QLatin1Char('\n'));
                    }
                }
                if (gone.empty())
                    tellInserted(place, text);
                else
                    tellRemoved(place, text);
            }
        }
        i = keptBefore + 1;
        j = keptAfter + 1;
    }
}

void TerminalEmulatorWidget::scrolledOff(const QString &row)
{
    m_scrolledOff.push_back(row);
    if (m_scrolledOff.size() > size_t(m_rows) * screensKeptScrolledOff) {
        m_scrolledOff.pop_front();
        ++m_scrolledOffLost;
    }
}

// Text `added` after the `told` text, then `gone` (its start) scrolled off:
// the told text that went is removed first, so each insertion names its
// place in the text as it ends, and one that ends at the cursor has the
// caret told after it at its end (Orca speaks output no key caused only
// then). New text that scrolled off untold is told inserted and removed
// before the rest.
void TerminalEmulatorWidget::tellGoneThenNew(const QString &told, std::vector<QString> added, QString gone)
{
    int place = charactersIn(told);
    const int fromTold = std::min(charactersIn(gone), place);
    const QString toldGone = firstCharacters(gone, fromTold);
    tellRemoved(0, toldGone);
    gone.remove(0, toldGone.size());
    place -= fromTold;
    for (QString &text : added) {
        const QString passed = firstCharacters(text, std::min(charactersIn(gone), charactersIn(text)));
        gone.remove(0, passed.size());
        text.remove(0, passed.size());
        // Only line ends passing tell nothing.
        if (!passed.trimmed().isEmpty()) {
            tellInserted(place, passed);
            tellRemoved(place, passed);
        }
        tellInserted(place, text);
        place += charactersIn(text);
    }
}

void TerminalEmulatorWidget::tellInserted(int at, const QString &text)
{
    if (text.isEmpty())
        return;
    QAccessibleTextInsertEvent inserted(this, at, text);
    QAccessible::updateAccessibility(&inserted);
}

void TerminalEmulatorWidget::tellRemoved(int at, const QString &text)
{
    if (text.isEmpty())
        return;
    QAccessibleTextRemoveEvent removed(this, at, text);
    QAccessible::updateAccessibility(&removed);
}

void TerminalEmulatorWidget::announceTextChange(bool rowWritten)
{
    std::vector<Row> shown = screenRows();
    std::vector<QString> now;
    for (const Row &row : shown)
        now.push_back(row.text);
    if (!QAccessible::isActive()) {
        // Nobody listens: what a reader finds when it comes is the screen.
        m_scrolledOff.clear();
        m_scrolledOffLost = 0;
        m_rowsMoved = m_screenSwitched = false;
        m_toldRows = now;
        m_toldAbove.clear();
        keepTold(std::move(shown), cursorOffset());
        return;
    }
    std::vector<QString> rows(m_scrolledOff.begin(), m_scrolledOff.end());
    rows.insert(rows.end(), now.begin(), now.end());
    // Output that goes on from what was told (new rows, or more of the row
    // at the cursor, an open prompt's say) waits until the output pauses: a
    // read of the pseudo-terminal may end inside a row, even inside a word,
    // and the rows of one burst are told as one insertion. What is told
    // stays as it was meanwhile.
    const bool goesOn = m_scrolledOffLost > 0 || goesOnFrom(m_toldRows, rows);
    if (!rowWritten && goesOn && rows != m_toldRows && !m_screenSwitched) {
        m_waitingSince.start();
        m_outputPaused.start(outputPauseMs);
        return;
    }
    const std::deque<QString> scrolled = std::exchange(m_scrolledOff, {});
    const std::vector<QString> pushed(scrolled.begin(), scrolled.end());
    const int lost = std::exchange(m_scrolledOffLost, 0);
    const bool moved = std::exchange(m_rowsMoved, false);
    const int caret = cursorOffset();
    const bool switched = std::exchange(m_screenSwitched, false);
    if (now == m_toldRows && pushed.empty() && !switched) {
        // The cursor moved alone (a key moving it along the line).
        const int toldCaret = toldAboveLength() + caret;
        if (std::exchange(m_toldCursor, toldCaret) != toldCaret) {
            QAccessibleTextCursorEvent caretMoved(this, toldCaret);
            QAccessible::updateAccessibility(&caretMoved);
        }
        return;
    }
    std::vector<QString> told = std::exchange(m_toldRows, now);
    int continuedAt = -1; // where a told row with text went on, in the told text
    // The rows told above the screen last time go now, before anything new
    // is told: the rest is told as if they never were.
    const std::vector<QString> above = std::exchange(m_toldAbove, {});
    const QString aboveText = above.empty() ? QString() : joined(above) + QStringLiteral("\n");
    const QString toldText = aboveText + joined(told);
    m_sinceTold.start();
    // Places and lengths are told in characters (TerminalAccessible says so).
    if (lost > 0 && !switched) {
        // More rows went off the top than are kept, every told row among
        // them: those never told and not kept are summed up in one line of
        // their own, told with the rest and gone with it.
        // A told empty last row is where the output began: the first row
        // after the told ones is written on it.
        const bool openRow = !told.empty() && told.back().isEmpty();
        std::vector<QString> gone = told;
        if (openRow)
            gone.pop_back();
        const int unheard = std::max(0, lost - int(gone.size()));
        // The told rows went off first: those not dropped yet are still
        // among the rows kept, and only what went on in the last of them
        // is new. Told again, a reader says them twice.
        std::vector<QString> fresh = pushed;
        const size_t toldKept = gone.size() > size_t(lost) ? gone.size() - size_t(lost) : 0;
        if (toldKept > 0) {
            QString wentOn;
            if (!openRow) {
                const QString &last = fresh[toldKept - 1];
                wentOn = last.startsWith(told.back()) ? last.mid(told.back().size()) : last;
            }
            fresh.erase(fresh.begin(), fresh.begin() + qsizetype(toldKept));
            if (!wentOn.isEmpty())
                fresh.insert(fresh.begin(), wentOn);
        }
        std::vector<QString> added;
        if (unheard > 0) {
            added.push_back(unheard == 1 ? tr("1 line scrolled past") : tr("%1 lines scrolled past").arg(unheard));
            gone.push_back(added.back());
        }
        added.insert(added.end(), fresh.begin(), fresh.end());
        added.insert(added.end(), now.begin(), now.end());
        gone.insert(gone.end(), fresh.begin(), fresh.end());
        // The rows scrolled off stay above the screen, with the count line,
        // until the next telling.
        m_toldAbove = gone;
        if (openRow || told.empty())
            tellGoneThenNew(toldText, { joined(added) }, aboveText);
        else
            tellGoneThenNew(toldText, { QStringLiteral("\n"), joined(added) }, aboveText);
    } else if (!switched && goesOnFrom(told, rows)) {
        // Output went on from what was told, scrolling or not: the new text
        // (the rest of the last told row, then each new row) is told at the
        // end of what was told, after the rows gone off the top are removed.
        // New rows are told from their own start, so a reader that widens
        // an insertion to whole lines hears no told row again: an empty
        // told last row is where they begin; a told row with text gets its
        // line end (and what went on in it) told on its own first.
        // The rows gone off the top since stay above the screen until the
        // next telling: told or not, they are not taken back now.
        m_toldAbove = pushed;
        if (told.empty() || told.back().isEmpty()) {
            tellGoneThenNew(toldText, { joined(rows, told.empty() ? 0 : told.size() - 1) }, aboveText);
        } else {
            // What goes on from a told row with text (an open prompt, say)
            // is told with the rows after it, as one insertion: of several,
            // Orca speaks only the last.
            QString ending = rows[told.size() - 1].mid(told.back().size());
            if (rows.size() > told.size()) {
                ending += QLatin1Char('\n') + joined(rows, told.size());
                // Orca widens an insertion of several lines to whole lines:
                // from the told row's start it would say the prompt again.
                // The text told from here on (rows scrolled off, then the
                // screen: `rows`) starts a line where the told row went on.
                // A word the told row ended inside is heard whole: the line
                // starts where that word does.
                const size_t continued = told.size() - 1;
                qsizetype wordStart = told.back().size();
                if (rows[continued].size() > wordStart && !rows[continued].at(wordStart).isSpace()) {
                    while (wordStart > 0 && !told.back().at(wordStart - 1).isSpace())
                        --wordStart;
                }
                continuedAt = int(joined(std::vector<QString>(rows.begin(), rows.begin() + qsizetype(continued))).size())
                    + (continued > 0 ? 1 : 0) + int(wordStart);
            }
            tellGoneThenNew(toldText, { ending }, aboveText);
        }
    } else if (switched || (!moved && mostlyRedrawn(told, rows))) {
        // A clear, a redraw or the other screen: told anew.
        QAccessibleTextUpdateEvent replaced(this, 0, toldText, joined(now));
        QAccessible::updateAccessibility(&replaced);
    } else {
        // Rows rewritten, or scrolled inside a region: each run of rows that
        // changed is told removed and inserted where it stands, top down,
        // then the rows gone off the top are removed.
        // Told rows gone off the top are removed first, as above; rows
        // that went off untold keep the old order (changes, then removal).
        tellRemoved(0, aboveText);
        const auto toldGoneFirst = [&] {
            return pushed.size() <= told.size() && std::equal(pushed.begin(), pushed.end(), told.begin());
        };
        if (!pushed.empty() && toldGoneFirst()) {
            tellRemoved(0, joined(pushed) + (now.empty() ? QString() : QStringLiteral("\n")));
            tellChangedRows(std::vector<QString>(told.begin() + qsizetype(pushed.size()), told.end()), now);
        } else {
            // Rows that went off untold stay above the screen until the
            // next telling.
            tellChangedRows(told, rows);
            m_toldAbove = pushed;
        }
    }
    keepTold(std::move(shown), caret);
    if (continuedAt >= 0)
        m_toldRowContinued.push_back(continuedAt);
    QAccessibleTextCursorEvent caretMoved(this, m_toldCursor);
    QAccessible::updateAccessibility(&caretMoved);
}

int TerminalEmulatorWidget::cursorOffset() const
{
    const std::vector<Row> rows = screenRows();
    int offset = 0;
    for (int row = 0; row < int(rows.size()); ++row) {
        const Row &here = rows.at(row);
        if (row == m_cursorRow) {
            const int column = std::clamp(m_cursorColumn, 0, int(here.columnStarts.size()) - 1);
            return offset + std::min(here.columnStarts.at(column), int(here.text.size()));
        }
        offset += int(here.text.size()) + 1;
    }
    return std::max(0, offset - 1);
}

QRect TerminalEmulatorWidget::cellRectAt(int offset) const
{
    const std::vector<Row> &rows = m_toldLayout;
    const QSize cell = cellSize();
    // Rows told above the screen stand above it.
    offset -= toldAboveLength();
    if (offset < 0)
        return QRect(0, -cell.height(), cell.width(), cell.height());
    for (int row = 0; row < int(rows.size()); ++row) {
        const Row &here = rows.at(row);
        const int length = int(here.text.size());
        if (offset <= length) {
            // The cell whose characters hold the offset, as wide as it is
            // shown; the end of the row is the cell after its last.
            int first = 0;
            for (int column = 0; column < int(here.columnStarts.size()); ++column) {
                if (here.columnStarts.at(column) > offset)
                    break;
                if (column == 0 || here.columnStarts.at(column) != here.columnStarts.at(column - 1))
                    first = column;
            }
            int span = 1;
            while (first + span < int(here.columnStarts.size())
                && here.columnStarts.at(first + span) == here.columnStarts.at(first) && offset < length)
                ++span;
            return QRect(first * cell.width(), row * cell.height(), span * cell.width(), cell.height());
        }
        offset -= length + 1;
    }
    return {};
}

int TerminalEmulatorWidget::offsetAt(const QPoint &point) const
{
    const std::vector<Row> &rows = m_toldLayout;
    const QSize cell = cellSize();
    const int row = point.y() / cell.height();
    const int column = std::max(0, point.x() / cell.width());
    if (point.y() < 0 || row >= int(rows.size()))
        return -1;
    int offset = 0;
    for (int above = 0; above < row; ++above)
        offset += int(rows.at(above).text.size()) + 1;
    const Row &here = rows.at(row);
    offset += toldAboveLength();
    if (column >= int(here.columnStarts.size()))
        return offset + int(here.text.size());
    return offset + std::min(here.columnStarts.at(column), int(here.text.size()));
}

QSize TerminalEmulatorWidget::cellSize() const
{
    const QFontMetrics metrics(font());
    return QSize(std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height()));
}

template <typename CellAt>
TerminalEmulatorWidget::Row TerminalEmulatorWidget::rowOf(int columns, CellAt cellAt)
{
    Row line;
    line.columnStarts.reserve(size_t(columns));
    for (int column = 0; column < columns; ++column) {
        const VTermScreenCell cell = cellAt(column);
        line.columnStarts.push_back(int(line.text.size()));
        if (cell.chars[0] == 0) {
            line.text += QLatin1Char(' ');
            continue;
        }
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i)
            line.text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&cell.chars[i]), 1);
        // The columns a wide character covers begin where it does.
        for (int covered = 1; covered < cell.width && column + 1 < columns; ++covered) {
            ++column;
            line.columnStarts.push_back(line.columnStarts.back());
        }
    }
    while (line.text.endsWith(QLatin1Char(' ')))
        line.text.chop(1);
    return line;
}

std::vector<TerminalEmulatorWidget::Row> TerminalEmulatorWidget::screenRows() const
{
    std::vector<Row> rows;
    for (int row = 0; row < m_rows; ++row) {
        rows.push_back(rowOf(m_columns, [this, row](int column) {
            VTermScreenCell cell;
            vterm_screen_get_cell(m_screen, VTermPos { row, column }, &cell);
            return cell;
        }));
    }
    // The cursor's row stays, empty or not: the caret stands on it, and
    // the line end before it says the row above has ended.
    while (int(rows.size()) > m_cursorRow + 1 && rows.back().text.isEmpty())
        rows.pop_back();
    return rows;
}

QString TerminalEmulatorWidget::screenText() const
{
    QStringList lines;
    for (const Row &row : screenRows())
        lines << row.text;
    return lines.join(QLatin1Char('\n'));
}

void TerminalEmulatorWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), defaultBackground());
    const QSize cell = cellSize();
    const int ascent = QFontMetrics(font()).ascent();
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            VTermScreenCell screenCell;
            vterm_screen_get_cell(m_screen, VTermPos { row, column }, &screenCell);
            QColor foreground = toQColor(m_screen, screenCell.fg, true);
            QColor background = toQColor(m_screen, screenCell.bg, false);
            if (screenCell.attrs.reverse)
                std::swap(foreground, background);
            const int width = std::max(1, static_cast<int>(screenCell.width));
            const QRect box(column * cell.width(), row * cell.height(), cell.width() * width, cell.height());
            if (background != defaultBackground())
                painter.fillRect(box, background);
            if (screenCell.chars[0] != 0 && screenCell.chars[0] != ' ') {
                QString text;
                for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && screenCell.chars[i]; ++i)
                    text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&screenCell.chars[i]), 1);
                QFont cellFont = font();
                cellFont.setBold(screenCell.attrs.bold);
                cellFont.setItalic(screenCell.attrs.italic);
                cellFont.setUnderline(screenCell.attrs.underline);
                painter.setFont(cellFont);
                painter.setPen(foreground);
                painter.drawText(box.left(), box.top() + ascent, text);
            }
            column += width - 1;
        }
    }
    if (m_cursorVisible && hasFocus()) {
        const QRect cursor(m_cursorColumn * cell.width(), m_cursorRow * cell.height(), cell.width(), cell.height());
        painter.fillRect(cursor, QColor(defaultForeground().red(), defaultForeground().green(),
                                        defaultForeground().blue(), 140));
    }
}

void TerminalEmulatorWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize cell = cellSize();
    const int columns = std::max(2, width() / cell.width());
    const int rows = std::max(2, height() / cell.height());
    if (columns == m_columns && rows == m_rows)
        return;
    m_columns = columns;
    m_rows = rows;
    vterm_set_size(m_vterm, m_rows, m_columns);
    vterm_screen_flush_damage(m_screen);
    Q_EMIT sizeChanged(m_columns, m_rows);
}

void TerminalEmulatorWidget::keyPressEvent(QKeyEvent *event)
{
    const VTermModifier modifiers = modifiersOf(event->modifiers());
    const VTermKey key = specialKey(event->key());
    if (key != VTERM_KEY_NONE) {
        vterm_keyboard_key(m_vterm, key, modifiers);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z) {
        vterm_keyboard_unichar(m_vterm, static_cast<uint32_t>('a' + (event->key() - Qt::Key_A)), modifiers);
        return;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift is already in the text.
    const auto withoutShift = static_cast<VTermModifier>(modifiers & ~VTERM_MOD_SHIFT);
    for (const char32_t codePoint : text.toUcs4())
        vterm_keyboard_unichar(m_vterm, codePoint, withoutShift);
}

bool TerminalEmulatorWidget::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the terminal
}
