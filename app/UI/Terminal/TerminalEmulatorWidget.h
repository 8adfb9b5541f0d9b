#pragma once

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <vector>

struct VTerm;
struct VTermScreen;

// A terminal screen over libvterm: renders what the child writes and turns the
// user's keystrokes into the bytes a terminal sends.
class TerminalEmulatorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalEmulatorWidget(QWidget *parent = nullptr);
    ~TerminalEmulatorWidget() override;

    void feed(const QByteArray &bytes);
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // The visible screen as text, rows joined by line feeds, trailing blanks trimmed.
    QString screenText() const;
    // Where the cursor is in screenText(), and the cell of an offset or point
    // there (for a screen reader's review).
    int cursorOffset() const;
    // The screen as last told to a screen reader, and the caret told with it:
    // output still waiting to be told is in neither (a reader asking about
    // it would hear it before it is told, and again then). While a row
    // waits, the caret stands at its start, so the rows told before it end
    // at the caret (where a reader speaks output no key caused).
    QString toldText() const;
    int toldCursorOffset() const;
    // Where the last telling went on in a row told before (a prompt, and
    // what the program wrote after it; the start of a word the row stopped
    // inside), in positions of toldText(): the told
    // text has a line start there until the next telling, so a reader that
    // widens output to whole lines hears from there on and not the prompt
    // again. Changes with every telling, as toldVersion() does.
    const std::vector<int> &toldRowContinued() const { return m_toldRowContinued; }
    qint64 toldVersion() const { return m_toldVersion; }
    // Output is waiting to be told.
    bool tellingWaits() const { return m_outputPaused.isActive(); }
    // The cell a character of the told text stood in when it was told, and
    // the told character at a point: a reader reviewing by character lands
    // on what it heard, not on output still waiting.
    QRect cellRectAt(int offset) const;
    int offsetAt(const QPoint &point) const;

    static QColor defaultForeground() { return QColor::fromRgbF(0.92f, 0.93f, 0.94f); }
    static QColor defaultBackground() { return QColor::fromRgbF(0.07f, 0.08f, 0.10f); }

Q_SIGNALS:
    void keyboardOutput(const QByteArray &bytes);
    void sizeChanged(int columns, int rows);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // One row of the screen as text: the row's characters, trailing blanks
    // trimmed, and where each column's cell begins in them (a wide
    // character spans two columns, a cell may hold a letter and its marks).
    struct Row
    {
        QString text;
        std::vector<int> columnStarts;
    };
    // The screen's rows, the empty ones below the cursor's row dropped.
    std::vector<Row> screenRows() const;
    // One row made of `columns` cells, `cellAt` giving each.
    template <typename CellAt>
    static Row rowOf(int columns, CellAt cellAt);
    static void onOutput(const char *bytes, size_t length, void *self);
    QSize cellSize() const;
    // Tells a screen reader what the last output changed on screen: what
    // was told before is matched with the rows scrolled off since and the
    // screen now, and every new row is told once, in order, even one that
    // scrolled away before it could be told. Only whole rows are told while
    // output comes: the row being written is told once it ends, or once the
    // output pauses (`rowWritten`), so no telling cuts a row in two.
    void announceTextChange(bool rowWritten = false);
    // A row scrolled off the top into what would be scrollback.
    void scrolledOff(const QString &row);
    // Tells the runs of rows that differ between `told` and `rows` (those
    // kept matched in order), each as removed and inserted in its place.
    void tellChangedRows(const std::vector<QString> &told, const std::vector<QString> &rows);
    void tellGoneThenNew(const QString &told, std::vector<QString> added, QString gone);
    void tellInserted(int at, const QString &text);
    void tellRemoved(int at, const QString &text);

    VTerm *m_vterm = nullptr;
    VTermScreen *m_screen = nullptr;
    int m_columns = 80;
    int m_rows = 24;
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    bool m_cursorVisible = true;
    // The rows last told, and those scrolled off the top since (the oldest
    // dropped past a bound, `m_scrolledOffLost` counting them).
    std::vector<QString> m_toldRows;
    // Rows told with the screen that stood above it (scrolled off since the
    // telling before, or a flood's count line): they stay in the told text
    // until the next telling removes them, so a reader still handling that
    // telling finds its text there (Orca drops an insertion taken back
    // before it reads it).
    std::vector<QString> m_toldAbove;
    std::deque<QString> m_scrolledOff;
    int m_scrolledOffLost = 0;
    // The other screen was shown or left since the last telling.
    bool m_screenSwitched = false;
    // Rows moved up or down since the last telling.
    bool m_rowsMoved = false;
    // The first bytes of a character whose rest a later read brings.
    QByteArray m_unfinished;
    // Output that comes while a telling waits, or soon after the last one,
    // is told with it, once the output pauses, and no later than a bound
    // after it first waited, however often it is rewritten: a reader hears
    // one burst as one insertion (Orca speaks only the last of several).
    void tellSoon();
    // A row left unfinished at the cursor waits longer, for its end or a
    // longer quiet, so a word written in two pieces is told whole.
    void outputPaused();
    bool rowUnfinished() const;
    bool rowEndsInsideWord() const;
    QTimer m_outputPaused;
    QElapsedTimer m_sinceOutput;
    QElapsedTimer m_waitingSince;
    QElapsedTimer m_sinceTold;
    // What tellings have said: the text, and the caret told after it.
    QString m_toldText;
    int m_toldCursor = 0;
    std::vector<int> m_toldRowContinued;
    qint64 m_toldVersion = 0;
    // The told rows' cells, as they were shown when told.
    std::vector<Row> m_toldLayout;
    void keepTold(std::vector<Row> rows, int caret);
    // Characters of the told text above the screen's rows, their line end included.
    int toldAboveLength() const;

    friend struct TerminalEmulatorCallbacks;
};
