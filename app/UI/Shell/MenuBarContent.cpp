#include "UI/Shell/MenuBarContent.h"

namespace MenuBarContent {

namespace {

const QKeySequence cancelOrStopShortcut(Qt::CTRL | Qt::ALT | Qt::Key_Period);
const QKeySequence recordShortcut(Qt::CTRL | Qt::ALT | Qt::Key_R);

MenuBarItem text(const QString &title)
{
    return MenuBarItem { MenuBarItem::Kind::text, title, {}, false, MenuBarAction::none };
}

MenuBarItem button(
    const QString &title, MenuBarAction action, QKeySequence shortcut = {}, bool enabled = true)
{
    return MenuBarItem { MenuBarItem::Kind::button, title, shortcut, enabled, action };
}

MenuBarItem separator()
{
    return MenuBarItem { MenuBarItem::Kind::separator, {}, {}, true, MenuBarAction::none };
}

} // namespace

QString menuStatus(const CaptureStatus &status)
{
    if (status.isStopping)
        return QStringLiteral("Finishing recording...");
    if (status.isTranscribingVoice)
        return QStringLiteral("Recording + transcribing narration...");
    if (status.currentSessionKind == SessionKind::feedback)
        return QStringLiteral("Capturing Review Brief...");
    if (status.currentSessionKind == SessionKind::sop)
        return QStringLiteral("Capturing SOP...");
    if (status.isVoiceRecording)
        return QStringLiteral("Recording + 🎤 narration");
    return QStringLiteral("Recording...");
}

std::vector<MenuBarItem> items(const CaptureStatus &status)
{
    std::vector<MenuBarItem> rows;
    if (status.isCountingDown) {
        rows.push_back(text(QStringLiteral("Starting recording…")));
        rows.push_back(
            button(QStringLiteral("Cancel Start"), MenuBarAction::cancelStart, cancelOrStopShortcut));
        rows.push_back(separator());
    } else if (status.isRecording) {
        rows.push_back(text(menuStatus(status)));
        rows.push_back(
            button(QStringLiteral("Stop"), MenuBarAction::stop, cancelOrStopShortcut, !status.isStopping));
        if (status.currentSessionKind == SessionKind::workflow) {
            rows.push_back(button(status.isVoiceRecording ? QStringLiteral("Stop narration")
                                                          : QStringLiteral("Start narration"),
                MenuBarAction::toggleNarration, {}, !status.isStopping && !status.isTranscribingVoice));
        }
        rows.push_back(separator());
    } else {
        rows.push_back(button(QStringLiteral("Create SOP"), MenuBarAction::createSOP, recordShortcut));
        rows.push_back(button(QStringLiteral("Design & Development Review"), MenuBarAction::designReview));
        rows.push_back(button(QStringLiteral("Skill Creator"), MenuBarAction::skillCreator));
        rows.push_back(button(QStringLiteral("Record Workflow"), MenuBarAction::recordWorkflow));
        rows.push_back(button(QStringLiteral("Record + Narration"), MenuBarAction::recordWithNarration));
        rows.push_back(separator());
    }
    rows.push_back(button(QStringLiteral("Open Tandrel"), MenuBarAction::openTandrel));
    rows.push_back(button(QStringLiteral("Quit"), MenuBarAction::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    return rows;
}

QString menuBarIcon(const CaptureStatus &status)
{
    if (status.currentSessionKind == SessionKind::feedback)
        return QStringLiteral("eye.circle.fill");
    if (status.currentSessionKind == SessionKind::sop)
        return QStringLiteral("doc.text.fill");
    if (status.isVoiceRecording)
        return QStringLiteral("mic.circle.fill");
    if (status.isRecording)
        return QStringLiteral("record.circle.fill");
    return QStringLiteral("record.circle");
}

} // namespace MenuBarContent
