#pragma once

#include "Documents/SOPStep.h"
#include "Library/Session.h"

#include <QFrame>

class QLabel;

// One step card of the SOP preview: number, title, type, screenshot,
// details, context, address, timecode and narration.
class SOPPreviewStep : public QFrame
{
    Q_OBJECT

public:
    SOPPreviewStep(const SOPStep &step, int number, const Session &session, QWidget *parent = nullptr);

    int number() const { return m_number; }
    const QString &stepID() const { return m_stepID; }
    QString titleText() const;
    QString typeText() const;
    // The metadata rows as shown ("Context: Firefox — Orders").
    QStringList metadataRows() const;
    bool showsScreenshot() const;
    QString screenshotAccessibleName() const;
    QString detailsText() const;
    QString narrationText() const;

private:
    int m_number;
    QString m_stepID;
    QLabel *m_title;
    QLabel *m_type;
};
