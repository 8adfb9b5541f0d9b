#pragma once

#include "UI/Library/StepRequest.h"

#include <QDialog>

class LibraryModel;
class QLabel;
class QListView;
class RecordingListModel;
class QPushButton;

// Links a standalone workflow recording to one project step ("Attach
// Existing Session"). Closes after "Attach" whatever the library did.
class AttachSessionSheet : public QDialog
{
    Q_OBJECT

public:
    AttachSessionSheet(LibraryModel *library, StepRequest request, QWidget *parent = nullptr);

    const StepRequest &request() const { return m_request; }
    QListView *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    QPushButton *attachButton() const { return m_attach; }
    // Ids of the recordings offered, in list order.
    QStringList candidateIDs() const;

private:
    void attach();

    LibraryModel *m_library;
    StepRequest m_request;
    QListView *m_list = nullptr;
    RecordingListModel *m_candidates = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_attach;
};
