#pragma once

#include "Skills/SecurityFinding.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class FindingDetail;
class QLineEdit;
class QListWidget;
class QMenu;
class QSplitter;
class QStackedWidget;
class UnavailableContentView;

// The findings of the last scan, narrowed by a filter, beside the selected
// finding's explanation. It shows the detail's state and reports the user's
// edits; the detail applies them.
class ReviewFindingsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewFindingsTab(QWidget *parent = nullptr);

    void render(const QList<SecurityFinding> &findings, const QString &query,
        const std::optional<SecurityFinding> &selected);

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    FindingDetail *detail() const { return m_detail; }
    UnavailableContentView *noFindings() const { return m_noFindings; }
    bool showsList() const;
    QMenu *contextMenuFor(int index, QWidget *parent);

signals:
    void queryEdited(const QString &query);
    // The list's selection was written (none when it was cleared).
    void rowPicked(const std::optional<QUuid> &id);
    void openRequested(const SecurityFinding &finding);

private:
    // Lists `listed`, keeping the rows where the findings are the same ones.
    void showRows(const QList<SecurityFinding> &listed);

    QLineEdit *m_filter;
    QStackedWidget *m_stack;
    UnavailableContentView *m_noFindings;
    QSplitter *m_split;
    QListWidget *m_list;
    FindingDetail *m_detail;
    QList<SecurityFinding> m_listed;
    bool m_updating = false;
};
