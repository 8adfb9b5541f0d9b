#pragma once

#include "Documents/SOPStep.h"
#include "UI/Skills/ElidedLabel.h"

#include <QWidget>

class QLabel;

// One row of the SOP step list: the type symbol, "N. title" and the type
// name, or "Excluded" struck through and faded for an excluded step.
class SOPStepRow : public QWidget
{
    Q_OBJECT

public:
    SOPStepRow(const SOPStep &step, int number, QWidget *parent = nullptr);

    QString titleText() const;
    QString subtitleText() const;
    bool isStruckThrough() const;
    double opacity() const { return m_opacity; }
    // "Step N, <instruction as stored>, included|excluded".
    static QString accessibleText(const SOPStep &step, int number);

private:
    ElidedLabel *m_title;
    QLabel *m_subtitle;
    double m_opacity;
};
