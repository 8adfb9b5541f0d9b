#pragma once

#include "Skills/ExternalSkillReview.h"

#include <QScrollArea>

class QVBoxLayout;

// What the quarantined repository is, read from the record's overview: title
// and description, targets, skill files and manifests, hints, and the primary
// document's preview. It reads no file.
class ReviewOverviewTab : public QScrollArea
{
    Q_OBJECT

public:
    explicit ReviewOverviewTab(QWidget *parent = nullptr);

    void render(const ExternalSkillReview &review);
    // Every text shown, top to bottom; tests read it.
    QStringList shownTexts() const;

private:
    void addLabeledValues(const QString &title, const QStringList &values, QVBoxLayout *into);
    void addHints(const QString &title, const QStringList &values, const QString &symbol);

    QWidget *m_content = nullptr;
    QVBoxLayout *m_stack = nullptr;
};
