#include "Platform/X11OwnMenus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// One X client of the test's server: its own connection, so its windows carry its own resource base.
class Client
{
public:
    Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~Client() { xcb_disconnect(m_connection); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool ok() const { return !xcb_connection_has_error(m_connection); }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }

    // A window of the given _NET_WM_WINDOW_TYPE; pop-up menus bypass the window manager.
    xcb_window_t window(const char *type, bool overrideRedirect)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = { overrideRedirect ? 1u : 0u };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 10, 10, 120, 80, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
            XCB_ATOM_ATOM, 32, 1, &typeAtom);
        // Another process's, as a tray host's or an application's menu is.
        const uint32_t pid = 1;
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
        sync();
        return window;
    }
    void map(xcb_window_t window)
    {
        xcb_map_window(m_connection, window);
        sync();
    }
    void unmap(xcb_window_t window)
    {
        xcb_unmap_window(m_connection, window);
        sync();
    }
    // A round trip: the server has done everything asked before it.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_screen_t *m_screen;
};

// The reading side as the input tap has it: the root's structure events on a
// connection of its own, every event passed on in order, the host's word
// count passed before each.
class Reader
{
public:
    Reader()
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_client.connection(), m_client.root(), XCB_CW_EVENT_MASK, &mask);
        m_client.sync();
        m_menus = std::make_unique<X11OwnMenus>(m_client.connection(), m_client.root(), qint64(::getpid()));
        m_menus->open();
    }
    // Reads every event the server sent so far.
    void drain()
    {
        m_client.sync();
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_client.connection())) {
            m_menus->noteHostWords(m_words);
            m_menus->apply(event);
            std::free(event);
        }
        m_menus->noteHostWords(m_words);
    }
    void hostSaysItShowsTandrelsMenu() { ++m_words; }
    X11OwnMenus &menus() { return *m_menus; }

private:
    Client m_client;
    std::unique_ptr<X11OwnMenus> m_menus;
    quint64 m_words = 0;
};

// The episodes a desktop with a tray host can go through.
enum class Episode {
    tandrelsMenuWordFirst, // a press on Tandrel's icon; the host's word; its menu maps
    tandrelsMenuWordLast, // a press on Tandrel's icon; its menu maps; then the word
    anotherProgramsMenu, // a right-click in an application; its own menu maps
    anotherProgramsMenuByKeys, // an application's menu opened with the keys: no press
    anotherItemInTheHost, // a press on another icon in the same panel; the host's menu for it maps
    wordAndNothingShows, // the host says it shows Tandrel's menu and shows nothing
};

const char *nameOf(Episode episode)
{
    switch (episode) {
    case Episode::tandrelsMenuWordFirst:
        return "Tandrel's menu, word first";
    case Episode::tandrelsMenuWordLast:
        return "Tandrel's menu, word last";
    case Episode::anotherProgramsMenu:
        return "another program's menu";
    case Episode::anotherProgramsMenuByKeys:
        return "another program's menu by keys";
    case Episode::anotherItemInTheHost:
        return "another item of the host";
    case Episode::wordAndNothingShows:
        return "a word and nothing";
    }
    return "";
}

} // namespace

// Whether a tray host's menu window is Tandrel's is read from the windows
// themselves, whatever the order in which the host's word and the window's
// mapping arrive and however late: in every story of episodes drawn at random
// (a fixed seed), Tandrel's menu drawn by the host counts exactly while it
// is mapped after the word, and no other menu ever counts, before or after
// one of Tandrel's, with or without a word that named nothing.
TEST(TrayMenuFromOwnWindowOrderX11Test, OnlyTheHostsMenuOpenedFromItsPanelAndNamedByItsWordCounts)
{
    Reader reader;
    Client host;
    Client application;
    ASSERT_TRUE(host.ok() && application.ok());
    const xcb_window_t panel = host.window("_NET_WM_WINDOW_TYPE_DOCK", false);
    const xcb_window_t hostMenu = host.window("_NET_WM_WINDOW_TYPE_POPUP_MENU", true);
    const xcb_window_t hostOtherMenu = host.window("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true);
    const xcb_window_t appWindow = application.window("_NET_WM_WINDOW_TYPE_NORMAL", false);
    const xcb_window_t appMenu = application.window("_NET_WM_WINDOW_TYPE_POPUP_MENU", true);
    reader.drain();
    ASSERT_FALSE(reader.menus().hostDrawnShowing());

    std::mt19937 random(77);
    const std::vector<Episode> all = { Episode::tandrelsMenuWordFirst, Episode::tandrelsMenuWordLast,
        Episode::anotherProgramsMenu, Episode::anotherProgramsMenuByKeys, Episode::anotherItemInTheHost,
        Episode::wordAndNothingShows };
    int tandrelsSeen = 0, othersSeen = 0;
    for (int story = 0; story < 150; ++story) {
        std::string told;
        for (int step = 0; step < 6; ++step) {
            const Episode episode = all[random() % all.size()];
            told += std::string(step ? ", " : "") + nameOf(episode);
            const auto expect = [&](bool showing, const char *when) {
                reader.drain();
                EXPECT_EQ(reader.menus().hostDrawnShowing(), showing)
                    << when << " in story " << story << ": " << told;
            };
            switch (episode) {
            case Episode::tandrelsMenuWordFirst:
            case Episode::tandrelsMenuWordLast: {
                reader.drain();
                reader.menus().notePress(panel, true);
                const bool wordFirst = episode == Episode::tandrelsMenuWordFirst;
                if (wordFirst) {
                    reader.hostSaysItShowsTandrelsMenu();
                    expect(false, "after the word, before the menu maps");
                }
                host.map(hostMenu);
                if (!wordFirst) {
                    expect(false, "the host's menu before its word");
                    reader.hostSaysItShowsTandrelsMenu();
                }
                expect(true, "Tandrel's menu drawn by the host");
                ++tandrelsSeen;
                host.unmap(hostMenu);
                expect(false, "after Tandrel's menu closed");
                break;
            }
            case Episode::anotherProgramsMenu:
            case Episode::anotherProgramsMenuByKeys:
                reader.drain();
                if (episode == Episode::anotherProgramsMenu)
                    reader.menus().notePress(appWindow, false);
                application.map(appMenu);
                expect(false, "another program's menu");
                ++othersSeen;
                application.unmap(appMenu);
                expect(false, "after another program's menu");
                break;
            case Episode::anotherItemInTheHost:
                reader.drain();
                reader.menus().notePress(panel, true);
                host.map(hostOtherMenu);
                expect(false, "the host's menu for another item");
                ++othersSeen;
                host.unmap(hostOtherMenu);
                expect(false, "after the host's menu for another item");
                break;
            case Episode::wordAndNothingShows:
                reader.hostSaysItShowsTandrelsMenu();
                expect(false, "a word with nothing shown");
                break;
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
    EXPECT_GT(tandrelsSeen, 50);
    EXPECT_GT(othersSeen, 100);
}
