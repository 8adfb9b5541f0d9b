#pragma once

#include "Platform/DesktopEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Installed applications by desktop-file id, to name a window's application
// and give it the id other desktop tools use.
class DesktopEntryIndex
{
public:
    // Reads every .desktop file directly inside the folders (the XDG
    // applications folders when none are given); earlier folders win.
    static DesktopEntryIndex scan(const QStringList &folders = {});
    static std::optional<DesktopEntry> parse(
        const QString &id, const QByteArray &contents, const QString &localeName);

    // The entry of a window: StartupWMClass equal to its WM_CLASS class or
    // instance, else an id equal to one of them (exactly, then ignoring case),
    // else an entry whose program is the process's executable.
    std::optional<DesktopEntry> match(const std::optional<QString> &wmClassInstance,
        const std::optional<QString> &wmClassName, const std::optional<QString> &executable) const;

    const QList<DesktopEntry> &entries() const { return m_entries; }

private:
    QList<DesktopEntry> m_entries;
};
