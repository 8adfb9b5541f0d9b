#pragma once

#include "Platform/BrowserMode.h"
#include "UI/Shell/CaptureStatus.h"
#include "UI/Shell/RecordingBarPlacement.h"
#include "UI/Shell/RecordingStatusViewModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class RecordingStatusBarView;

// The floating bar that controls a running capture while Tandrel hides:
// shown as soon as the capture records, kept while it finishes, gone when it
// has ended; never during the start countdown. Follows the capture state it is
// given; the shell feeds it every change of the coordinator.
class RecordingStatusBar : public QObject
{
    Q_OBJECT

public:
    explicit RecordingStatusBar(QObject *parent = nullptr);
    ~RecordingStatusBar() override;

    // Presents the bar while recording, dismisses it otherwise.
    void follow(const CaptureStatus &status);

    bool isShown() const { return m_panel != nullptr; }
    RecordingStatusViewModel &viewModel() { return m_viewModel; }
    RecordingStatusBarView *panel() const { return m_panel; }

    static QString kindLabel(SessionKind kind);
    static QString kindIcon(SessionKind kind);
    static QString browserModeLabel(BrowserMode mode);

signals:
    void stopRequested();
    void showTandrelRequested();

private:
    void present(const CaptureStatus &status);
    void dismiss();
    void startClock();
    int elapsedSinceStart() const;

    RecordingStatusViewModel m_viewModel;
    QPointer<RecordingStatusBarView> m_panel;
    QTimer m_clock;
    RecordingBarPlacement m_placement;
};
