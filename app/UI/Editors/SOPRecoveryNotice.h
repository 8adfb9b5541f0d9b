#pragma once

#include <QObject>

#include <memory>
#include <optional>

class QWidget;
class SOPDetailPresenter;
class SOPEditorModel;

// The SOP recovery notice over the editor screen: shown until the recovery
// copy is restored or discarded, or the user keeps it for later; a new copy
// or a new problem brings it back.
class SOPRecoveryNotice : public QObject
{
    Q_OBJECT

public:
    SOPRecoveryNotice(std::shared_ptr<SOPEditorModel> editor, std::shared_ptr<SOPDetailPresenter> presenter,
        QWidget *screen);

    // Asks the user now, unless the notice is up already or nothing needs resolving.
    void present();
    // Once per turn of the main loop, however many reasons arrive in it.
    void queue();
    // Takes the editor's current reason for the notice as seen.
    void acknowledgeCurrent();
    // True when the editor has a reason for the notice that was not seen yet (and takes it as seen).
    bool takeNewReason();

private:
    std::shared_ptr<SOPEditorModel> m_editor;
    std::shared_ptr<SOPDetailPresenter> m_presenter;
    QWidget *m_screen;
    std::optional<QString> m_lastPresentationKey;
    bool m_presenting = false;
    bool m_queued = false;
};
