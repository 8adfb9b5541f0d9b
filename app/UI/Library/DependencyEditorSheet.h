#pragma once

#include "UI/Library/StepRequest.h"
#include "UI/Library/StepSheetPresenter.h"

#include <QDialog>
#include <QSet>

class LibraryModel;
class QCheckBox;
class QLabel;
class QPushButton;

// Chooses which earlier steps of the project a step waits for ("Edit
// Dependencies"). Starts from the stored dependsOn; "Save" hands the ticked
// ids to the library, which keeps only earlier steps.
class DependencyEditorSheet : public QDialog
{
    Q_OBJECT

public:
    DependencyEditorSheet(
        LibraryModel *library, StepRequest request, StepSheetPresenter presenter, QWidget *parent = nullptr);

    const StepRequest &request() const { return m_request; }
    const QSet<QString> &selected() const { return m_selected; }
    QList<QCheckBox *> toggles() const { return m_toggles; }
    QLabel *emptyText() const { return m_empty; }
    QPushButton *saveButton() const { return m_save; }

    static QString emptyTextFor(StepSheetPresenter presenter);

private:
    LibraryModel *m_library;
    StepRequest m_request;
    QSet<QString> m_selected;
    QList<QCheckBox *> m_toggles;
    QLabel *m_empty = nullptr;
    QPushButton *m_save;
};
