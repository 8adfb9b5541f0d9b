#pragma once

#include "Skills/SecurityFinding.h"

#include <QWidget>

class ElidedLabel;
class QLabel;

// One finding in the list: severity badge, category and location; the reason
// in two lines; the flagged context in three, when there is one.
class FindingRow : public QWidget
{
    Q_OBJECT

public:
    explicit FindingRow(const SecurityFinding &finding, QWidget *parent = nullptr);

    const SecurityFinding &finding() const { return m_finding; }
    ElidedLabel *locationLabel() const { return m_location; }
    QLabel *contextLabel() const { return m_context; }
    // What a screen reader says for the row: severity, category, file:line
    // and the matched text.
    static QString accessibleText(const SecurityFinding &finding);

private:
    SecurityFinding m_finding;
    ElidedLabel *m_location;
    QLabel *m_context = nullptr;
};
