#pragma once

#include <QWidget>

class CaptureCoordinator;
class RecordButton;

// No selection, or a selection whose record is gone: the name of the
// application and a record button for a plain standalone workflow.
class EmptyLibraryView : public QWidget
{
    Q_OBJECT

public:
    EmptyLibraryView(CaptureCoordinator *coordinator, QWidget *parent = nullptr);

    RecordButton *recordButton() const { return m_record; }

private:
    RecordButton *m_record;
};
