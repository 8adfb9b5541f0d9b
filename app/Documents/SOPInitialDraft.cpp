#include "Documents/SOPDocBuilder.h"

#include "Browser/BrowserEventStore.h"
#include "Core/TandrelError.h"
#include "Core/TandrelLog.h"
#include "Documents/SOPDraftAssembly.h"

#include <QFileInfo>

namespace SOPDocBuilder {

SOPDocument makeInitialDraft(const Session &session)
{
    // A stored document may hold the user's edits: never draft over it.
    if (QFileInfo::exists(session.filePath(QStringLiteral("sop.json")))) {
        const SOPDocument stored = load(session);
        try {
            regenerateMarkdown(stored, session);
        } catch (const TandrelError &error) {
            TandrelLog::line(QStringLiteral("couldn't repair derived SOP Markdown: ") + error.description());
        }
        return stored;
    }

    const QList<Event> events = readEvents(session.eventsPath());
    QList<BrowserPin> pins;
    try {
        const auto listed = BrowserEventStore(session.folder).listPins();
        pins = QList<BrowserPin>(listed.begin(), listed.end());
    } catch (const TandrelError &) {
        // Evidence that can't be listed only means a draft without browser pins.
    }
    return save(detail::makeDraft(session, events, pins), session);
}

} // namespace SOPDocBuilder
