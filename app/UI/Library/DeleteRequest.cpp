#include "UI/Library/DeleteRequest.h"

#include "UI/Library/LibraryDisplayName.h"

DeleteRequest DeleteRequest::project(const Project &project)
{
    DeleteRequest request;
    request.target = { TargetKind::project, project.id };
    request.name = LibraryDisplayName::of(project);
    request.title = QStringLiteral("Delete ") + LibraryDisplayName::of(project) + QStringLiteral("?");
    request.message = QStringLiteral("This removes the project plan and generated project files. Workflow "
                                     "sessions attached to its steps are kept.");
    request.actionTitle = QStringLiteral("Delete Project");
    return request;
}

DeleteRequest DeleteRequest::session(const Session &session)
{
    DeleteRequest request;
    request.target = { TargetKind::session, session.id };
    request.name = LibraryDisplayName::of(session);
    request.title = QStringLiteral("Delete ") + LibraryDisplayName::of(session) + QStringLiteral("?");
    switch (session.kind) {
    case SessionKind::feedback:
    case SessionKind::webFeedback:
        request.actionTitle = QStringLiteral("Delete Review Brief");
        request.message
            = QStringLiteral("This removes the review brief, video, screenshots, and generated files.");
        break;
    case SessionKind::sop:
        request.actionTitle = QStringLiteral("Delete SOP");
        request.message = QStringLiteral(
            "This removes the SOP folder, editable document, Markdown, and captured source evidence.");
        break;
    case SessionKind::workflow:
        request.actionTitle = QStringLiteral("Delete Workflow");
        request.message
            = QStringLiteral("This removes the workflow session and generated files. If a project step "
                             "uses this session, the step will be unlinked.");
        break;
    }
    return request;
}
