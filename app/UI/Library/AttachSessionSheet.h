#pragma once

#include "UI/Library/StepRequest.h"

#include <QDialog>

class LibraryModel;
class QLabel;
class QListWidget;
class QPushButton;

// Links a standalone workflow recording to one project step ("Attach
// Existing Session"). Closes after "Attach" whatever the library did.
class AttachSessionSheet : public QDialog
{
    Q_OBJECT

public:
    AttachSessionSheet(LibraryModel *library, StepRequest request, QWidget *parent = nullptr);

    const StepRequest &request() const { return m_request; }
    QListWidget *list() const { return m_list; }
    QLabel *emptyText() const { return m_empty; }
    QPushButton *attachButton() const { return m_attach; }
    // Ids of the recordings offered, in list order.
    QStringList candidateIDs() const;

private:
    void attach();

    LibraryModel *m_library;
    StepRequest m_request;
    QListWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_attach;
};
