#include "Platform/X11FocusTracker.h"
#include "Platform/X11WindowReader.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <xcb/xcb.h>

// Titles of other programs' windows as the desktop has them written: by the
// toolkit, by xterm through Xlib, retitled by tools. What the window reader
// gives and what a capture's focus readings record.
namespace {

using tandrel::test::waitUntil;

class Display
{
public:
    Display()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        m_root = screens.data->root;
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // Writes the bytes as they are, with the type given, as a client of its own window does.
    void write(xcb_window_t window, const char *property, const char *type, const QByteArray &bytes)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), atom(type), 8,
            uint32_t(bytes.size()), bytes.constData());
        sync();
    }

private:
    // A round trip: what this connection sent has been applied.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

struct TitleCase
{
    const char *what;
    QString program;
    QStringList arguments;
    // Done to the shown and active window.
    std::function<void(Display &, xcb_window_t)> retitle;
    QString expected;
};

void PrintTo(const TitleCase &c, std::ostream *out)
{
    *out << c.what;
}

class WindowTitleX11Test : public ::testing::TestWithParam<TitleCase>
{
};

std::optional<xcb_window_t> shownWindowOf(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid) });
    if (!search.waitForFinished(10000))
        return {};
    const QString first = QString::fromLatin1(search.readAllStandardOutput())
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                              .value(0);
    bool ok = false;
    const xcb_window_t window = first.toUInt(&ok);
    return ok ? std::optional<xcb_window_t>(window) : std::nullopt;
}

TEST_P(WindowTitleX11Test, TheTitleReadsAsWrittenAndIsRecordedSo)
{
    const TitleCase &c = GetParam();
    QProcess program;
    // Xlib writes COMPOUND_TEXT only in a locale it can convert from.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    program.setProcessEnvironment(environment);
    // clock: runs a tool named by the caller; its end is the state waited for
    program.start(c.program, c.arguments);
    ASSERT_TRUE(program.waitForStarted(10000));
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(waitUntil([&] { return (window = shownWindowOf(program.processId())).has_value(); }));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                  { QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*window) }),
        0);

    X11FocusTracker &tracker = X11FocusTracker::shared();
    ASSERT_TRUE(tracker.ensureStarted());
    Display display;
    if (c.retitle)
        c.retitle(display, *window);

    X11WindowReader reader(display.connection(), display.root());
    const std::optional<QString> title = reader.title(*window);
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->toStdString(), c.expected.toStdString());
    // The capture's focus readings follow the active window's title.
    EXPECT_TRUE(waitUntil([&] { return tracker.cachedSnapshot().window == c.expected; }))
        << tracker.cachedSnapshot().window.value_or(QStringLiteral("(none)")).toStdString();

    tandrel::test::endProcess(program);
}

QStringList zenityTitled(const QString &title)
{
    return { QStringLiteral("--info"), QStringLiteral("--title=") + title, QStringLiteral("--text=Tandrel") };
}

INSTANTIATE_TEST_SUITE_P(Table, WindowTitleX11Test,
    ::testing::Values(TitleCase { "retitled with xdotool set_window --name (STRING)",
                          QStringLiteral("zenity"), zenityTitled(QStringLiteral("Notes")),
                          [](Display &, xcb_window_t window) {
                              QProcess::execute(QStringLiteral("xdotool"),
                                  { QStringLiteral("set_window"), QStringLiteral("--name"),
                                      QStringLiteral("Rechnung Müller 7"), QString::number(window) });
                          },
                          QStringLiteral("Rechnung Müller 7") },
        TitleCase { "a toolkit's UTF8_STRING", QStringLiteral("zenity"),
            zenityTitled(QStringLiteral("Überweisung – Konto 東京")), {},
            QStringLiteral("Überweisung – Konto 東京") },
        TitleCase { "retitled in Latin-1 STRING", QStringLiteral("zenity"),
            zenityTitled(QStringLiteral("Notes")),
            [](Display &display, xcb_window_t window) {
                const QByteArray latin1 = QStringLiteral("Café crème à la carte").toLatin1();
                display.write(window, "_NET_WM_NAME", "STRING", latin1);
                display.write(window, "WM_NAME", "STRING", latin1);
            },
            QStringLiteral("Café crème à la carte") },
        TitleCase { "xterm's COMPOUND_TEXT WM_NAME and no _NET_WM_NAME", QStringLiteral("xterm"),
            { QStringLiteral("-T"), QStringLiteral("Café 東京 Ωμέγα €") }, {},
            QStringLiteral("Café 東京 Ωμέγα €") },
        TitleCase { "an empty _NET_WM_NAME over WM_NAME", QStringLiteral("zenity"),
            zenityTitled(QStringLiteral("Notes")),
            [](Display &display, xcb_window_t window) {
                display.write(window, "_NET_WM_NAME", "UTF8_STRING", QByteArray());
                display.write(window, "WM_NAME", "STRING", "Kontoauszug");
            },
            QStringLiteral("Kontoauszug") }));

} // namespace
