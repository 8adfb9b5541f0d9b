#pragma once

#include <QString>

// One of Tandrel's own libraries that is loaded at its first use instead of at
// start-up, found beside the program in ../lib/tandrel/plugins (or in the folder
// TANDREL_PLUGIN_DIR names). Opened with every symbol bound at once, so a library
// that does not fit this program is refused here rather than at a later call; it
// stays loaded for the life of the process.
class PluginLibrary
{
public:
    static QString folder();

    // Opens `fileName` from the folder and looks up `entrySymbol`; on failure the
    // address is null and failure() says why (also logged once).
    PluginLibrary(const QString &fileName, const char *entrySymbol);

    void *entry() const { return m_entry; }
    const QString &failure() const { return m_failure; }

private:
    void *m_entry = nullptr;
    QString m_failure;
};
