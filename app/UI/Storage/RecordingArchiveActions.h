#pragma once

#include "Library/Session.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class LibraryModel;
class QAction;
class QLabel;
class QMenu;
class QMessageBox;
class QToolButton;
class QWidget;
class RecordingTransferModel;
class RecordingTransferStatus;
class StatusLine;
class TransferKeys;

// A recording screen's archive actions: the Export menu for its toolbar, the
// banner for its bottom edge (archived state, an interrupted offload, the
// transfer status row) and the offload confirmation. Every operation goes to
// the shared transfer model. The screen places exportButton() and banner()
// and names the widgets that wait while a transfer holds the library.
class RecordingArchiveActions : public QObject
{
    Q_OBJECT

public:
    RecordingArchiveActions(LibraryModel *library, QWidget *parent);
    RecordingArchiveActions(LibraryModel *library, RecordingTransferModel &transfer, QWidget *parent);
    ~RecordingArchiveActions() override;

    // Held while a transfer holds the library: it takes no edits or presses
    // (a press is refused with the reason on the screen's line), but it stays
    // enabled, so nothing in it changes state under a screen reader.
    void disableWhileTransferring(QWidget *content);
    bool isHolding() const { return m_holding; }

    void setSession(const Session &session);
    const std::optional<Session> &session() const { return m_session; }

    QToolButton *exportButton() const { return m_exportButton; }
    QWidget *banner() const { return m_banner; }
    QMenu *exportMenu() const { return m_menu; }
    QAction *documentsAction() const { return m_documents; }
    QAction *completeAction() const { return m_complete; }
    QAction *restoreAction() const { return m_restore; }
    QAction *locateAction() const { return m_locate; }
    QAction *openArchiveAction() const { return m_openArchive; }
    QAction *offloadAction() const { return m_offload; }
    QMessageBox *offloadConfirmation() const { return m_confirmation; }
    QLabel *archivedLine() const { return m_archivedLine; }
    QLabel *interruptedLine() const { return m_interruptedLine; }
    RecordingTransferStatus *statusRow() const { return m_statusRow; }

    bool isArchived() const;
    // Busy transfer or capture, or a recording that is not finished.
    bool isUnavailable() const;
    // A finished recording, and no capture running.
    bool isFinished() const;

    // Re-reads the folder and the models; the signals call it.
    void refresh();
    void openArchive();
    void confirmOffload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void run(int operation, bool locateArchive);
    // The key this screen's transfers are asked under.
    QString transferOrigin() const;

    LibraryModel *m_library;
    QList<QPointer<QWidget>> m_content;
    bool m_holding = false;
    bool m_refusedWhileHeld = false;
    StatusLine *m_heldLine = nullptr;
    RecordingTransferModel &m_transfer;
    std::optional<Session> m_session;
    QToolButton *m_exportButton;
    QMenu *m_menu;
    QAction *m_documents;
    QAction *m_complete;
    QAction *m_divider;
    QAction *m_restore;
    QAction *m_locate;
    QAction *m_openArchive;
    QAction *m_offload;
    QWidget *m_banner;
    std::unique_ptr<TransferKeys> m_keys;
    QLabel *m_driveIcon;
    QLabel *m_archivedLine;
    QLabel *m_interruptedLine;
    RecordingTransferStatus *m_statusRow;
    QPointer<QMessageBox> m_confirmation;
};
