#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class LibraryModel;
class QWidget;
class SOPDetailPresenter;
class SOPEditorModel;

// The SOP editor's place with the library's pending-save coordinator: while
// the screen is shown, navigation, delete, transfers, close and quit save its
// edits first or keep them in a recovery copy.
class SOPPendingSaveRegistration : public QObject
{
    Q_OBJECT

public:
    SOPPendingSaveRegistration(LibraryModel *library, QString sessionID,
        std::shared_ptr<SOPEditorModel> editor, std::shared_ptr<SOPDetailPresenter> presenter,
        QWidget *screen);

    bool isRegistered() const { return !m_token.isNull(); }
    // Registers the editor anew (replacing a registration kept from before).
    void enlist();
    // Saves pending edits, or writes a recovery copy; the registration ends
    // when nothing is left unsaved or the user chose to keep the copy.
    void release();

private:
    LibraryModel *m_library;
    const QString m_sessionID;
    std::shared_ptr<SOPEditorModel> m_editor;
    std::shared_ptr<SOPDetailPresenter> m_presenter;
    QWidget *m_screen;
    QUuid m_token;
};
