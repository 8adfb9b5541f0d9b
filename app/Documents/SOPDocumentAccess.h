#pragma once

#include "Documents/SOPDocument.h"
#include "Library/Session.h"

#include <QString>

#include <functional>

// The SOP builder operations the editor reads and writes sop.json through;
// replaceable so a test can make a save fail. Each raises TandrelError.
struct SOPDocumentAccess
{
    std::function<SOPDocument(const Session &session)> load;
    std::function<SOPDocument(const SOPDocument &document, const Session &session)> save;
    std::function<QString(const SOPDocument &document, const Session &session)> regenerateMarkdown;

    // SOPDocBuilder's load, save and regenerateMarkdown.
    static SOPDocumentAccess builder();
};
