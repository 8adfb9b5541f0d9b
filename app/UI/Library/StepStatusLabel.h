#pragma once

#include "Library/ProjectStepStatus.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// The small label of a step's status: title and symbol, green when complete.
class StepStatusLabel : public QWidget
{
    Q_OBJECT

public:
    explicit StepStatusLabel(ProjectStepStatus status, QWidget *parent = nullptr);

    void setStatus(ProjectStepStatus status);
    QString text() const;

    static QString title(ProjectStepStatus status);
    static QString symbol(ProjectStepStatus status);
    // Green for complete; otherwise the palette's secondary text colour.
    static bool isGreen(ProjectStepStatus status) { return status == ProjectStepStatus::complete; }

private:
    QLabel *m_icon;
    QLabel *m_text;
};
