#pragma once

#include <QScrollArea>

class QVBoxLayout;
class StorageRecordingRow;

// The recordings of the Storage tab in a scrolling column of real widgets, so
// assistive tools see a list whose items are the rows, each with its check
// box inside (an item view would show them nameless cells without children).
class StorageRecordingList : public QScrollArea
{
    Q_OBJECT

public:
    explicit StorageRecordingList(QWidget *parent = nullptr);

    void clear();
    // Takes the row.
    void append(StorageRecordingRow *row);
    int count() const;
    StorageRecordingRow *rowAt(int index) const;

private:
    QWidget *m_column;
    QVBoxLayout *m_rows;
};
