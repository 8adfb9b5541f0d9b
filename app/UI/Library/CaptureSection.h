#pragma once

#include "UI/Library/CaptureSectionModel.h"

#include <QWidget>

class CaptureCoordinator;
class LibraryModel;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The sidebar's capture row: starts SOP and review-brief captures, opens the
// Skill Creator, and while a capture runs offers stop, voice and its status.
class CaptureSection : public QWidget
{
    Q_OBJECT

public:
    CaptureSection(CaptureCoordinator *coordinator, LibraryModel *library, QWidget *parent = nullptr);

    QList<QToolButton *> buttons() const { return m_buttons; }
    QToolButton *button(CaptureSectionModel::Action action) const;
    QString statusText() const;
    bool showsEnrichment() const;
    bool showsExplanation() const;

private:
    void refresh();
    void perform(CaptureSectionModel::Action action);

    CaptureCoordinator *m_coordinator;
    LibraryModel *m_library;
    QHBoxLayout *m_buttonRow;
    QList<QToolButton *> m_buttons;
    QLabel *m_explanation;
    QLabel *m_status;
    QWidget *m_enrichment;
};
