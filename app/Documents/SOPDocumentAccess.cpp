#include "Documents/SOPDocumentAccess.h"

#include "Documents/SOPDocBuilder.h"

SOPDocumentAccess SOPDocumentAccess::builder()
{
    return { [](const Session &session) { return SOPDocBuilder::load(session); },
        [](const SOPDocument &document, const Session &session) {
            return SOPDocBuilder::save(document, session);
        },
        [](const SOPDocument &document, const Session &session) {
            return SOPDocBuilder::regenerateMarkdown(document, session);
        } };
}
