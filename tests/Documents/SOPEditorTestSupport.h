#pragma once

#include "Core/TandrelError.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPDocumentAccess.h"
#include "Documents/SOPRecoveryStore.h"

#include "Documents/DocumentTestSupport.h"

#include <memory>

namespace tandrel::test {

// An SOP session in a temp folder with a five-step sop.json, a recovery
// folder beside it, and the real SOP builder whose saves a test can make fail.
class SOPEditorSession
{
public:
    struct Saves
    {
        int count = 0; // successful saves
        int failures = 0;
        bool failing = false;
    };

    SOPEditorSession() { SOPDocBuilder::save(fiveSteps(), folder.session); }

    static SOPDocument fiveSteps()
    {
        SOPDocument document;
        document.title = QStringLiteral("Refund an order");
        document.purpose = QStringLiteral("Give a customer their money back.");
        document.prerequisites = { QStringLiteral("Admin login") };
        document.createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z"));
        for (int index = 1; index <= 5; ++index) {
            SOPStep step;
            step.id = QStringLiteral("s%1").arg(index);
            step.instruction = QStringLiteral("Step number %1").arg(index);
            step.timecode = index * 10.0;
            step.source.kind = SOPStepSourceKind::desktopClick;
            document.steps.append(step);
        }
        return document;
    }

    const Session &session() const { return folder.session; }
    QString recoveryRoot() const { return folder.tempRoot() + QStringLiteral("/recovery/sops"); }
    SOPRecoveryStore store() const { return SOPRecoveryStore(recoveryRoot()); }
    QString recoveryFile() const { return store().fileURL(folder.session.id); }

    // The builder's own operations, counting saves and failing while asked.
    SOPDocumentAccess access() const
    {
        SOPDocumentAccess access = SOPDocumentAccess::builder();
        const auto save = access.save;
        const std::shared_ptr<Saves> record = saves;
        access.save = [save, record](const SOPDocument &document, const Session &session) {
            if (record->failing) {
                ++record->failures;
                throw FileError(
                    session.folder + QStringLiteral("/sop.json"), QStringLiteral("No space left on device"));
            }
            SOPDocument saved = save(document, session);
            ++record->count;
            return saved;
        };
        return access;
    }

    SOPDocument onDisk() const { return SOPDocBuilder::load(folder.session); }

    SessionFolder folder;
    std::shared_ptr<Saves> saves = std::make_shared<Saves>();
};

} // namespace tandrel::test
