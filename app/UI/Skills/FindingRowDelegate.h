#pragma once

#include "Skills/SecurityFinding.h"

#include <QList>
#include <QStyledItemDelegate>

#include <functional>

// Draws one finding of the list: severity symbol and word, category and
// location; the reason in one line; the flagged context in up to three. The
// rows are painted, not built of widgets: a scan of hundreds of findings
// would otherwise make thousands of objects a screen reader hears appear and
// go, and the word that the scan finished would wait behind them.
class FindingRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // `findingAt` answers the finding a row shows.
    FindingRowDelegate(std::function<const SecurityFinding *(int row)> findingAt, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // What a screen reader says for the row: severity, category, file:line
    // and the matched text.
    static QString accessibleText(const SecurityFinding &finding);
    // The words a row shows, top line first: what tells whether a row must be drawn again.
    static QStringList shownWords(const SecurityFinding &finding);

private:
    std::function<const SecurityFinding *(int row)> m_findingAt;
};
