#pragma once

#include "Platform/CountdownPresenter.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <optional>

class CountdownPanel;

// The 3-2-1 start countdown: a translucent 320 × 320 square in the middle of
// the screen under the pointer that never takes focus or clicks. Space skips,
// Escape cancels (through an application-wide key filter, so only keys that
// reach Tandrel count); cancelling the returned future cancels the count.
class RecordingCountdownOverlay : public QObject, public CountdownPresenter
{
    Q_OBJECT

public:
    explicit RecordingCountdownOverlay(QObject *parent = nullptr);
    ~RecordingCountdownOverlay() override;

    QFuture<RecordingCountdownResult> run(int seconds) override;

    bool isShowing() const { return m_panel != nullptr; }
    // Ends the count on screen as cancelled (the pending start was cancelled).
    void cancel();
    // The number on screen, for tests and accessibility.
    QString label() const { return m_label; }
    QString subtitle() const { return m_subtitle; }
    QWidget *panel() const;

    static QString hintText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(int seconds);
    void tick();
    void finish(RecordingCountdownResult result);
    void setLabel(int value);

    CountdownPanel *m_panel = nullptr;
    QTimer m_ticks;
    int m_remaining = 0;
    std::optional<QPromise<RecordingCountdownResult>> m_promise;
    std::unique_ptr<QFutureWatcher<RecordingCountdownResult>> m_watcher;
    bool m_keyFilterInstalled = false;
    QString m_label;
    QString m_subtitle;
};
