#pragma once

#include "Library/RecordingTarget.h"

#include <QPushButton>

#include <optional>

class CaptureCoordinator;

// The record, cancel and stop control for one recording target, embedded by
// the library screens: Record (or its title) when idle, "Starting…" during the
// countdown (a click cancels), "Stop" while recording, "Finishing..." while
// the recording is finalized.
class RecordButton : public QPushButton
{
    Q_OBJECT

public:
    RecordButton(CaptureCoordinator *coordinator, RecordingTarget target, std::optional<QString> title,
        QString stoppedIcon, bool startsWithNarration, QWidget *parent = nullptr);

    QString recordTitle() const;
    QString recordIcon() const;
    QString recordHelp() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    bool windowActionUses(const QKeySequence &keys) const;
    void act();

    CaptureCoordinator *m_coordinator;
    RecordingTarget m_target;
    std::optional<QString> m_title;
    QString m_stoppedIcon;
    bool m_startsWithNarration;
};
