#pragma once

#include <QObject>

class QLabel;

// Makes a label's text selectable by mouse from the first press on it. A
// selectable label builds a text document and lays its text out a second
// time as soon as it is made selectable; a screen of such labels (the
// permissions checklist's remedies) paid for that before its first frame.
// The label shows the text cursor from the start, and the press that makes
// it selectable starts the selection as it would have.
class SelectableOnPress : public QObject
{
    Q_OBJECT

public:
    static void install(QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SelectableOnPress(QLabel *label);
};
