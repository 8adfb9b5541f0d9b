#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

// One reviewed repository in the list: status symbol, title cut in the
// middle, and a detail line with status, findings and skills counted.
class ReviewListRow : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewListRow(const ExternalSkillReview &review, QWidget *parent = nullptr);

    ElidedLabel *titleLabel() const { return m_title; }
    QLabel *statusLabel() const { return m_status; }
    // The detail line's texts after the status, in order ("3 findings", "2 skills").
    QStringList countTexts() const;
    // What a screen reader says for the row: title, status and the counts.
    static QString accessibleText(const ExternalSkillReview &review);

private:
    ElidedLabel *m_title;
    QLabel *m_status;
    QList<QLabel *> m_counts;
};
