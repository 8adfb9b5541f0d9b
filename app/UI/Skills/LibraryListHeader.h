#pragma once

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

// The head of a skill or prompt list screen: the screen's own title rows and
// buttons, then the filter field, over a divider that sets it off from the list.
class LibraryListHeader : public QWidget
{
public:
    // `spacing` separates the rows of the header.
    LibraryListHeader(int spacing, QWidget *screen);

    // Where the screen puts its title rows and buttons.
    QVBoxLayout *rows() const { return m_rows; }
    // The filter field below the rows; its text is the filter's query.
    QLineEdit *addFilterField(const QString &placeholder);
    // Lays out `screen` edge to edge: this header, the divider, then whatever the
    // caller adds to the returned layout.
    QVBoxLayout *placeAtTopOf(QWidget *screen);

private:
    QVBoxLayout *m_rows;
};
