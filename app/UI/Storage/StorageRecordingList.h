#pragma once

#include "Library/Session.h"

#include <QList>
#include <QScrollArea>

#include <functional>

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
    // Shows these recordings in this order. A row whose recording is
    // unchanged stays (moved if need be), with its focus: a screen reader
    // hears rows made anew as a flood of new objects, which drowns what a
    // transfer's end says, and a focused check box made anew loses the keys.
    void showSessions(
        const QList<Session> &sessions, const std::function<StorageRecordingRow *(const Session &)> &make);
    int count() const;
    StorageRecordingRow *rowAt(int index) const;

private:
    QWidget *m_column;
    QVBoxLayout *m_rows;
};
