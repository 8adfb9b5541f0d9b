#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QMenu;
class ReviewListRow;

// The reviewed repositories, newest first, one row each. Picking a row only
// reports its id; the screen owns the selection and sets it back.
class ReviewListView : public QWidget
{
    Q_OBJECT

public:
    // Shows a folder in the file manager ("Reveal in Files").
    using Revealer = std::function<void(const QString &folder)>;

    explicit ReviewListView(QWidget *parent = nullptr);

    void setReviews(const QList<ExternalSkillReview> &reviews);
    void setSelectedReviewID(const std::optional<QUuid> &id);
    std::optional<QUuid> selectedReviewID() const;
    void setRevealer(Revealer revealer) { m_reveal = std::move(revealer); }

    QListWidget *list() const { return m_list; }
    ReviewListRow *row(int index) const;
    // The row's context menu (built fresh each time); tests trigger its action.
    QMenu *contextMenuFor(int index, QWidget *parent);

signals:
    void selectedReviewIDChanged(const QUuid &id);

private:
    QListWidget *m_list;
    QList<ExternalSkillReview> m_reviews;
    Revealer m_reveal;
    bool m_updating = false;
};
