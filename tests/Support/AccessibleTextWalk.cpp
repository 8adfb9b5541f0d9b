// libatspi first: GLib headers must not see Qt's keyword macros.
#include <atspi/atspi.h>

#include "Support/AccessibleTextWalk.h"

#include "Support/AccessibleApplications.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/WidgetLines.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace tandrel::test {
namespace {

std::string oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return line.toStdString();
}

QString taken(gchar *text)
{
    const QString read = QString::fromUtf8(text ? text : "");
    g_free(text);
    return read;
}

struct Boundary
{
    AtspiTextBoundaryType type;
    const char *name;
};

const Boundary boundaries[] = {
    { ATSPI_TEXT_BOUNDARY_CHAR, "char" },
    { ATSPI_TEXT_BOUNDARY_WORD_START, "word start" },
    { ATSPI_TEXT_BOUNDARY_WORD_END, "word end" },
    { ATSPI_TEXT_BOUNDARY_SENTENCE_START, "sentence start" },
    { ATSPI_TEXT_BOUNDARY_SENTENCE_END, "sentence end" },
    { ATSPI_TEXT_BOUNDARY_LINE_START, "line start" },
    { ATSPI_TEXT_BOUNDARY_LINE_END, "line end" },
};

// A text widget's line starts and what its caret steps over, as
// widgetLinesNow() tells them.
struct WidgetText
{
    std::vector<int> lineStarts;
    bool codePoints = false;
};

// Each text widget's, by "<x> <y> <width> <height> <characters>".
using WidgetLines = std::map<std::string, WidgetText>;

WidgetLines widgetLinesFrom(const char *path)
{
    WidgetLines lines;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3)
            continue;
        WidgetText told;
        for (const QByteArray &start : parts[1].split(','))
            if (!start.isEmpty())
                told.lineStarts.push_back(start.toInt());
        told.codePoints = parts[2] == "code points";
        lines[parts[0].toStdString()] = told;
    }
    return lines;
}

// The questions of one text element, the one being asked written to
// `progress` first (the test names it when no answer comes).
class TextQuestions
{
public:
    TextQuestions(AtspiAccessible *node, AtspiText *text, std::string path, const char *progress, bool singleLine,
        bool multiLine, const WidgetLines &widgetLines)
        : m_widgetLines(widgetLines)
        , m_node(node)
        , m_text(text)
        , m_path(std::move(path))
        , m_progress(progress)
        , m_singleLine(singleLine)
        , m_multiLine(multiLine)
    {
    }

    // False once an answer did not come: the walk stops there.
    bool ask()
    {
        GError *error = nullptr;
        asking("getCharacterCount");
        const int count = atspi_text_get_character_count(m_text, &error);
        if (!answered(error, "getCharacterCount"))
            return false;
        asking("getText(0, count)");
        m_all = taken(atspi_text_get_text(m_text, 0, count, &error));
        if (!answered(error, "getText(0, count)"))
            return false;
        // Offsets count characters (code points), as AT-SPI has them, not
        // UTF-16 units: unitAt(n) is where character n begins.
        m_unitAt.clear();
        for (int i = 0; i < m_all.size(); ++i) {
            if (!(m_all.at(i).isLowSurrogate() && i > 0 && m_all.at(i - 1).isHighSurrogate()))
                m_unitAt.push_back(i);
        }
        m_unitAt.push_back(int(m_all.size()));
        m_graphemes = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, m_all);
        const int length = this->length();
        if (count != length)
            fault(QStringLiteral("character count %1 for a text of %2 characters").arg(count).arg(length));
        findWidgetLines();
        if (m_lineStarts && !askWidgetLines())
            return false;
        std::set<int> offsets { 0, 1, 2, length / 2, length - 1, length, length + 1, length + 9 };
        for (int i = 0, lines = 0; i < length && lines < 3; ++i) {
            if (at(i) == QLatin1Char('\n')) {
                offsets.insert(i);
                offsets.insert(i + 1);
                ++lines;
            }
        }
        for (const int offset : offsets) {
            if (offset < 0)
                continue;
            for (const Boundary &boundary : boundaries) {
                for (const char *side : { "at", "before", "after" }) {
                    if (!askPiece(offset, boundary, side))
                        return false;
                }
            }
            if (offset < length && !askRun(offset))
                return false;
        }
        return askPlaces(offsets);
    }

    const QStringList &faults() const { return m_faults; }
    int length() const { return std::max(0, int(m_unitAt.size()) - 1); }

    // The line at the caret as Orca 43 puts it together to speak it: the
    // line's piece, cut where the attribute runs over it end (its runs of one
    // language joined). Empty when an answer did not come.
    QString lineReadAtCaret()
    {
        GError *error = nullptr;
        asking("the line at the caret");
        int offset = atspi_text_get_caret_offset(m_text, &error);
        if (!answered(error, "getCaretOffset"))
            return {};
        const int length = this->length();
        if (offset >= length)
            offset = std::max(0, length - 1);
        bool answer = true;
        const std::optional<std::pair<int, int>> line = lineAt(offset, "getTextAtOffset(caret, line start)", &answer);
        if (!line)
            return {};
        const auto [start, end] = *line;
        int runsEnd = start;
        for (int at = start; at < end;) {
            gint runStart = -1;
            gint runEnd = -1;
            GHashTable *attributes
                = atspi_text_get_attribute_run(m_text, at, FALSE, &runStart, &runEnd, &error);
            if (!answered(error, "getAttributeRun"))
                return {};
            if (attributes)
                g_hash_table_unref(attributes);
            runsEnd = runEnd;
            at = std::max(int(runEnd), at + 1);
        }
        return slice(start, std::max(start, std::min(end, runsEnd)));
    }

private:
    // The widget's own line starts, if this element is a text widget shown
    // (the same place on screen and the same length).
    void findWidgetLines()
    {
        AtspiComponent *component = atspi_accessible_get_component_iface(m_node);
        if (!component)
            return;
        if (AtspiRect *area = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            const std::string key = std::to_string(area->x) + " " + std::to_string(area->y) + " "
                + std::to_string(area->width) + " " + std::to_string(area->height) + " " + std::to_string(length());
            if (const auto found = m_widgetLines.find(key); found != m_widgetLines.end()) {
                m_lineStarts = found->second.lineStarts;
                m_codePoints = found->second.codePoints;
            }
            g_free(area);
        }
        g_object_unref(component);
    }

    // Where the widget's line holding `offset` begins and ends, as far as
    // the widget told its lines (nothing past the last told).
    std::optional<std::pair<int, int>> widgetLineAt(int offset) const
    {
        const std::vector<int> &starts = *m_lineStarts;
        const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
        if (next == starts.end() && int(starts.size()) >= 80)
            return std::nullopt;
        const int start = next == starts.begin() ? 0 : *(next - 1);
        const int end = next == starts.end() ? length() : *next;
        return std::make_pair(start, std::min(end, length()));
    }

    // Line by line from the start, each line as a reader gets it
    // (getTextAtOffset, line start) is the widget's own line: it begins
    // and ends where the widget begins its lines (Scintilla ends them at CR,
    // LF and CRLF; U+2028 and U+2029 end none of its lines, and a CR-only
    // file read as one line was the fault).
    bool askWidgetLines()
    {
        const int length = this->length();
        for (int offset = 0, lines = 0; offset < length && lines < 80; ++lines) {
            const std::optional<std::pair<int, int>> widget = widgetLineAt(offset);
            if (!widget)
                break;
            const std::string question = "getTextAtOffset(" + std::to_string(offset) + ", line start)";
            bool answer = true;
            const std::optional<std::pair<int, int>> line = lineAt(offset, question, &answer);
            if (!line)
                return answer;
            const auto [start, end] = *line;
            if (start != widget->first || end != widget->second) {
                fault(QString::fromStdString(question)
                    + QStringLiteral(" gave [%1] %2-%3: the widget's line is [%4] %5-%6")
                          .arg(QString::fromStdString(oneLine(slice(start, end))))
                          .arg(start)
                          .arg(end)
                          .arg(QString::fromStdString(oneLine(slice(widget->first, widget->second))))
                          .arg(widget->first)
                          .arg(widget->second));
                return true;
            }
            offset = widget->second;
        }
        return true;
    }

    // Where the line (as a reader asks for it: line start) holding `offset`
    // begins and ends; nothing when there is none, or no answer came
    // (`answer` false then).
    std::optional<std::pair<int, int>> lineAt(int offset, const std::string &question, bool *answer)
    {
        asking(question);
        GError *error = nullptr;
        AtspiTextRange *range = atspi_text_get_text_at_offset(m_text, offset, ATSPI_TEXT_BOUNDARY_LINE_START, &error);
        *answer = answered(error, question);
        if (!*answer || !range)
            return std::nullopt;
        const std::pair<int, int> line { range->start_offset, range->end_offset };
        g_free(range->content);
        g_free(range);
        return line;
    }

    // Characters [start, end) of the text, held to it.
    QString slice(int start, int end) const
    {
        const int length = this->length();
        start = std::clamp(start, 0, length);
        end = std::clamp(end, start, length);
        return m_all.mid(m_unitAt[size_t(start)], m_unitAt[size_t(end)] - m_unitAt[size_t(start)]);
    }

    // The first UTF-16 unit of character `offset`.
    QChar at(int offset) const { return m_all.at(m_unitAt[size_t(offset)]); }

    // Whether a piece may begin or end before character `offset`: where the
    // widget's caret may stop (Scintilla's at each code point, save inside a
    // CRLF; elsewhere never inside a letter with its marks, a flag or a
    // family of emoji).
    bool characterBoundary(int offset)
    {
        if (!m_codePoints || offset <= 0 || offset >= length())
            return graphemeBoundary(offset);
        return !(at(offset) == QLatin1Char('\n') && at(offset - 1) == QLatin1Char('\r'));
    }

    // Whether a grapheme begins or ends before character `offset`.
    bool graphemeBoundary(int offset)
    {
        if (offset <= 0 || offset >= length())
            return true;
        m_graphemes.setPosition(m_unitAt[size_t(offset)]);
        return m_graphemes.isAtBoundary();
    }

    // The top of character `offset` on screen; nothing when it has no place
    // there (a mark of no width, a character the widget does not place).
    std::optional<int> top(int offset)
    {
        if (offset < 0 || offset >= length())
            return std::nullopt;
        GError *error = nullptr;
        AtspiRect *rect = atspi_text_get_character_extents(m_text, offset, ATSPI_COORD_TYPE_SCREEN, &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!rect)
            return std::nullopt;
        std::optional<int> y;
        if (rect->width > 0 && rect->height > 0)
            y = rect->y;
        g_free(rect);
        return y;
    }

    void asking(const std::string &question)
    {
        if (FILE *file = std::fopen(m_progress, "w")) {
            std::fprintf(file, "%s on %s", question.c_str(), m_path.c_str());
            std::fclose(file);
        }
    }

    bool answered(GError *error, const std::string &question)
    {
        if (!error)
            return true;
        fault(QStringLiteral("no answer to %1: %2")
                  .arg(QString::fromStdString(question), QString::fromUtf8(error->message)));
        g_error_free(error);
        return false;
    }

    void fault(const QString &text)
    {
        m_faults << QString::fromStdString(m_path) + QStringLiteral(": ") + text;
    }

    bool askPiece(int offset, const Boundary &boundary, const std::string &side)
    {
        const std::string question = "getText"
            + std::string(side == "at" ? "At"
                    : side == "before" ? "Before"
                                       : "After")
            + "Offset(" + std::to_string(offset) + ", " + boundary.name + ")";
        asking(question);
        GError *error = nullptr;
        AtspiTextRange *range = side == "at"
            ? atspi_text_get_text_at_offset(m_text, offset, boundary.type, &error)
            : side == "before" ? atspi_text_get_text_before_offset(m_text, offset, boundary.type, &error)
                               : atspi_text_get_text_after_offset(m_text, offset, boundary.type, &error);
        if (!answered(error, question))
            return false;
        if (!range)
            return true;
        const int start = range->start_offset;
        const int end = range->end_offset;
        const QString content = QString::fromUtf8(range->content ? range->content : "");
        g_free(range->content);
        g_free(range);
        const QString said = QString::fromStdString(question)
            + QStringLiteral(" gave [%1] %2-%3")
                  .arg(QString::fromStdString(oneLine(content)))
                  .arg(start)
                  .arg(end);
        const int length = this->length();
        const bool inText = 0 <= start && start <= end && end <= length;
        if (!content.isEmpty() && (!inText || content != slice(start, end))) {
            fault(said + QStringLiteral(": not the text there"));
            return true;
        }
        if (content.isEmpty()) {
            // Nothing there: fine past the end, before the start, at the end
            // for a character, or beyond the last piece.
            const bool nothingThere = offset > length || length == 0
                || (side == "at" && boundary.type == ATSPI_TEXT_BOUNDARY_CHAR && offset == length)
                || side != "at";
            if (!nothingThere)
                fault(said + QStringLiteral(": nothing at an offset inside the text"));
            return true;
        }
        if (!characterBoundary(start) || !characterBoundary(end))
            fault(said + QStringLiteral(": splits a character"));
        if (offset > length) {
            fault(said + QStringLiteral(": text past the end"));
            return true;
        }
        const bool line = boundary.type == ATSPI_TEXT_BOUNDARY_LINE_START
            || boundary.type == ATSPI_TEXT_BOUNDARY_LINE_END;
        auto breaks = [](QChar c) {
            return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        };
        // The end of the text, and for a line its break (where the caret
        // stands at the end of the line), may close the piece.
        const bool closes = offset == end && (offset == length || (line && breaks(at(offset))));
        if (side == "at" && !(start <= offset && (offset < end || closes)))
            fault(said + QStringLiteral(": does not hold the offset"));
        if (side == "before" && end > offset)
            fault(said + QStringLiteral(": ends after the offset"));
        if (side == "after" && start < std::min(offset + 1, length))
            fault(said + QStringLiteral(": starts at or before the offset"));
        if (line && side == "at") {
            // A line runs to and with its break, never past one; a field of
            // one line is read whole (an editor may break a long line where
            // it wraps it).
            // The widget's own lines where it told them; where it did not,
            // a line feed or separator ends a line.
            bool pastABreak = false;
            if (m_lineStarts) {
                for (const int begins : *m_lineStarts)
                    pastABreak = pastABreak || (start < begins && begins < end);
            } else {
                for (int i = start; i < end - 1; ++i)
                    pastABreak = pastABreak || breaks(at(i));
            }
            if (pastABreak)
                fault(said + QStringLiteral(": more than one line"));
            else if (m_singleLine && (start != 0 || end != length))
                fault(said + QStringLiteral(": not the field's whole line"));
            else if (m_multiLine && start < end && boundary.type == ATSPI_TEXT_BOUNDARY_LINE_START
                && m_screenLinesAsked.insert(start).second && m_screenLinesAsked.size() <= 4)
                askScreenLine(said, start, end);
        }
        return true;
    }

    // A line is one line on screen, as the widget lays it out: its first and
    // last characters on one, the characters either side of it on others (a
    // wrapped paragraph read whole on every Down was the fault).
    void askScreenLine(const QString &said, int start, int end)
    {
        int last = end - 1;
        while (last > start && (at(last) == QLatin1Char('\n') || at(last).isSpace()))
            --last;
        const std::optional<int> first = top(start);
        const std::optional<int> final = top(last);
        if (first && final && *first != *final)
            fault(said + QStringLiteral(": more than one line on screen (%1 and %2)").arg(*first).arg(*final));
        if (const std::optional<int> after = top(end); final && after && end < length() && *after == *final)
            fault(said + QStringLiteral(": ends before its line on screen does"));
        if (start > 0) {
            int previous = start - 1;
            if (at(previous) != QLatin1Char('\n')) {
                if (const std::optional<int> before = top(previous); first && before && *before == *first)
                    fault(said + QStringLiteral(": begins after its line on screen does"));
            }
        }
    }

    // Where characters and ranges are on screen and what is at a point, for
    // every offset a reader may name: before the start, the end (a
    // magnifier's caret after the last character) and past it, a whole line
    // and the whole text (Orca's flat review). QScintilla's own interface
    // took the application down on the end. Each character's place holds
    // it: the character at its centre is itself, and two characters side by
    // side on one line are not drawn at one place.
    bool askPlaces(const std::set<int> &spread)
    {
        const int length = this->length();
        std::set<int> offsets(spread);
        offsets.insert(-1);
        std::map<int, QRect> places;
        for (const int offset : offsets) {
            const std::string question = "getCharacterExtents(" + std::to_string(offset) + ")";
            asking(question);
            GError *error = nullptr;
            AtspiRect *rect = atspi_text_get_character_extents(m_text, offset, ATSPI_COORD_TYPE_SCREEN, &error);
            if (!answered(error, question))
                return false;
            if (rect && offset >= 0 && offset < length)
                places[offset] = QRect(rect->x, rect->y, rect->width, rect->height);
            g_free(rect);
        }
        for (const int start : offsets) {
            for (const int end : { start + 1, length, length + 1 }) {
                const std::string question
                    = "getRangeExtents(" + std::to_string(start) + ", " + std::to_string(end) + ")";
                asking(question);
                GError *error = nullptr;
                AtspiRect *rect = atspi_text_get_range_extents(m_text, start, end, ATSPI_COORD_TYPE_SCREEN, &error);
                if (!answered(error, question))
                    return false;
                g_free(rect);
            }
        }
        // Only a character shown is under a point (a long line scrolls).
        QRect shown;
        if (AtspiComponent *component = atspi_accessible_get_component_iface(m_node)) {
            if (AtspiRect *area = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                shown = QRect(area->x, area->y, area->width, area->height);
                g_free(area);
            }
            g_object_unref(component);
        }
        // Not yet checked: where letters of a right-to-left script are drawn
        // (the fields place them left to right).
        const bool rightToLeft = std::any_of(m_all.cbegin(), m_all.cend(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        for (const auto &[offset, place] : places) {
            if (rightToLeft || !shown.contains(place) || place.width() <= 1 || place.height() <= 0 || !graphemeBoundary(offset)
                || !graphemeBoundary(offset + 1) || at(offset).isSpace() || at(offset).category() == QChar::Other_Format)
                continue;
            const std::string question = "getOffsetAtPoint(centre of " + std::to_string(offset) + ")";
            asking(question);
            GError *error = nullptr;
            const int found = atspi_text_get_offset_at_point(
                m_text, place.center().x(), place.center().y(), ATSPI_COORD_TYPE_SCREEN, &error);
            if (!answered(error, question))
                return false;
            if (found != offset)
                fault(QStringLiteral("the character at the centre of %1's place %2,%3 %4x%5 is %6")
                          .arg(offset)
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height())
                          .arg(found));
            const auto next = places.find(offset + 1);
            if (next != places.end() && next->second == place)
                fault(QStringLiteral("characters %1 and %2 side by side at one place").arg(offset).arg(offset + 1));
        }
        return true;
    }

    bool askRun(int offset)
    {
        const std::string question = "getAttributeRun(" + std::to_string(offset) + ")";
        asking(question);
        GError *error = nullptr;
        gint start = -1;
        gint end = -1;
        GHashTable *attributes = atspi_text_get_attribute_run(m_text, offset, FALSE, &start, &end, &error);
        if (!answered(error, question))
            return false;
        if (attributes)
            g_hash_table_unref(attributes);
        // A reader reads a line run by run: a run that does not hold its
        // offset loses the characters after it.
        if (!(start <= offset && offset < end && end <= length()))
            fault(QString::fromStdString(question)
                + QStringLiteral(" gave %1-%2: does not hold the offset").arg(start).arg(end));
        return true;
    }

    const WidgetLines &m_widgetLines;
    std::optional<std::vector<int>> m_lineStarts;
    bool m_codePoints = false;
    AtspiAccessible *m_node;
    AtspiText *m_text;
    std::string m_path;
    const char *m_progress;
    bool m_singleLine;
    bool m_multiLine;
    QString m_all;
    std::vector<int> m_unitAt { 0 };
    QTextBoundaryFinder m_graphemes;
    // The lines whose place on screen was asked: a few per element, each once.
    std::set<int> m_screenLinesAsked;
    QStringList m_faults;
};

// Arguments: pid, the file where the question being asked is written, the
// file holding the widgets' lines.
// Lines: "fault\t<text>" and "asked\t<role>:<name> (<length>)".
int textWalkMain(int argc, char **argv)
{
    if (argc < 4 || atspi_init() > 1)
        return 2;
    const WidgetLines widgetLines = widgetLinesFrom(argv[3]);
    // Long enough for a loaded machine; an application that does not answer
    // in this time is stuck.
    atspi_set_timeout(10000, 15000);
    const long pid = std::strtol(argv[1], nullptr, 10);
    const char *progress = argv[2];
    bool stuck = false;
    const bool found = visitApplicationsOf(pid, [&](AtspiAccessible *application) {
        walkAccessibleTree(application, 40,
            [&](AtspiAccessible *node, int depth, const std::string &path) -> std::optional<std::string> {
                if (stuck)
                    return std::nullopt;
                const QString role = taken(atspi_accessible_get_role_name(node, nullptr));
                const QString name = taken(atspi_accessible_get_name(node, nullptr));
                const std::string here
                    = (path.empty() ? "" : path + "/") + oneLine(role) + ":" + oneLine(name);
                AtspiStateSet *states = atspi_accessible_get_state_set(node);
                const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                const bool singleLine = states && atspi_state_set_contains(states, ATSPI_STATE_SINGLE_LINE);
                const bool multiLine = states && atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
                if (states)
                    g_object_unref(states);
                if (depth > 0 && !showing)
                    return std::nullopt;
                if (AtspiText *text = atspi_accessible_get_text_iface(node)) {
                    TextQuestions questions(node, text, here, progress, singleLine, multiLine, widgetLines);
                    stuck = !questions.ask();
                    if (!stuck)
                        std::printf("read\t%s:%s\t%s\n", oneLine(role).c_str(), oneLine(name).c_str(),
                            oneLine(questions.lineReadAtCaret()).c_str());
                    for (const QString &fault : questions.faults())
                        std::printf("fault\t%s\n", oneLine(fault).c_str());
                    std::printf("asked\t%s:%s (%d)\n", oneLine(role).c_str(), oneLine(name).c_str(),
                        questions.length());
                    std::fflush(stdout);
                    g_object_unref(text);
                }
                return here;
            });
        return false;
    });
    std::fflush(stdout);
    return found ? 0 : 1;
}
TANDREL_TEST_HELPER("accessible-text-walk", textWalkMain);

// Ends the test program when this process's event loop does not come back
// from the walk in time: an answer it never gave. Named with the question.
class StuckGuard
{
public:
    StuckGuard(QString progress, int timeoutMs)
        : m_progress(std::move(progress))
        , m_thread([this, timeoutMs] { watch(timeoutMs); })
    {
    }

    ~StuckGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_back = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void setHelper(qint64 pid) { m_helper = pid; }

private:
    void watch(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The wait ends as soon as the event loop is back.
        // clock: the deadline of an event loop stuck in an answer, which no state can show
        if (m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_back; }))
            return;
        QFile file(m_progress);
        const QByteArray question = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
        std::fprintf(stderr,
            "FAILED: the application stopped answering its accessibility clients; the question "
            "left unanswered: %s\n",
            question.constData());
        std::fflush(stderr);
        if (m_helper > 0)
            ::kill(pid_t(m_helper), SIGKILL);
        std::_Exit(3);
    }

    QString m_progress;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_back = false;
    std::atomic<qint64> m_helper { 0 };
    std::thread m_thread;
};

} // namespace

std::optional<TextWalk> walkAccessibleTexts(qint64 pid, int timeoutMs)
{
    QTemporaryDir scratch;
    const QString progress = scratch.filePath(QStringLiteral("asking"));
    const QString lines = scratch.filePath(QStringLiteral("widget-lines"));
    {
        QFile told(lines);
        if (told.open(QIODevice::WriteOnly))
            told.write(widgetLinesNow().toUtf8());
    }
    StuckGuard guard(progress, timeoutMs + 15000);
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("accessible-text-walk"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), { QString::number(pid), progress, lines });
    if (!helper.waitForStarted(10000))
        return std::nullopt;
    guard.setHelper(helper.processId());
    QByteArray output;
    const bool finished = waitUntil(
        [&] {
            output += helper.readAllStandardOutput();
            return helper.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!finished) {
        endProcess(helper);
        return std::nullopt;
    }
    output += helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
        return std::nullopt;
    TextWalk walk;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QStringLiteral("fault\t")))
            walk.faults << text.mid(6);
        else if (text.startsWith(QStringLiteral("asked\t")))
            walk.asked << text.mid(6);
        else if (text.startsWith(QStringLiteral("read\t"))
            && !walk.linesRead.contains(text.section(QLatin1Char('\t'), 1, 1)))
            walk.linesRead.insert(text.section(QLatin1Char('\t'), 1, 1), text.section(QLatin1Char('\t'), 2));
    }
    return walk;
}

} // namespace tandrel::test
