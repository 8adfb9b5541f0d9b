#pragma once

#include <QObject>

// A list or tree filled again from the library (a save, a reload, a
// favourite) keeps the row the person was on: Qt forgets a view's current
// row, selection, open branches and scroll when its model is reset, so the
// keys coming back would land on the first row (a group heading) and a
// screen reader would tell a stranger. Each view remembers what its current
// row is (not where it stood) just before its rows go, and finds it again
// once they are back; a row that is gone gives its place to the nearest row
// the keys can rest on. A view whose screen picks its own row after the
// refill keeps that pick.
class RowsKeptByIdentity : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RowsKeptByIdentity(QObject *parent);
};
