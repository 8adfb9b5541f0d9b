#pragma once

#include <QObject>

#include <atomic>

// What the desktop's tray says of Tandrel's tray icon where the tray draws the
// icon and its menu itself (a StatusNotifierItem host: xfce4-panel's tray, a
// KDE panel): the press landed in the host's window, not in one of Tandrel's,
// and only the host's calls tell it was on Tandrel's icon. The window system
// side sets it from the main thread; the input reader asks from its own.
class TrayHostActivity : public QObject
{
    Q_OBJECT

public:
    static TrayHostActivity &shared();

    // The host reported a press on the icon: it activated it, or asked for its menu.
    void noteIconPressed(qint64 atMs);
    // The host said it is about to show Tandrel's menu, drawn in a window of
    // its own. Not every host says when it closed the menu again (xfce4-panel
    // never does), so this is no lasting state: it only names which of the
    // host's menu windows mapped about now is Tandrel's (see X11OwnMenus).
    void noteMenuAboutToShow(qint64 atMs) { m_menuAboutToShowMs.store(atMs); }
    // When it last said so (ms since the epoch; 0: never). Any thread.
    qint64 menuAboutToShowMs() const { return m_menuAboutToShowMs.load(); }
    // Tandrel shows the menu itself, as a window of its own (an XEmbed tray,
    // or a host that asks Tandrel to show it): it holds the keyboard then.
    void setOwnMenuVisible(bool visible) { m_ownMenuVisible.store(visible); }
    bool isOwnMenuVisible() const { return m_ownMenuVisible.load(); }
    // When the host last reported a press on the icon (ms since the epoch; 0: never).
    qint64 lastIconPressMs() const { return m_lastIconPressMs.load(); }

signals:
    void iconPressed(qint64 atMs);

private:
    std::atomic<qint64> m_menuAboutToShowMs { 0 };
    std::atomic<bool> m_ownMenuVisible { false };
    std::atomic<qint64> m_lastIconPressMs { 0 };
};
