#pragma once

#include "Library/Session.h"

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class CaptureCoordinator;

// The click screenshots of review and SOP captures: numbering, the click ring,
// the annotation line of each picture, and the tasks the stop waits for.
class ClickScreenshotRecorder
{
public:
    explicit ClickScreenshotRecorder(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }

    void capture(const Session &session, double ts, QPointF point, const std::optional<QString> &app,
        const std::optional<QString> &window, const std::optional<QString> &url);
    // Clicks and in-app pins draw their numbers from this one sequence.
    int nextIndex() { return ++m_index; }
    int index() const { return m_index; }

    // Pending screenshot tasks, oldest first.
    const QList<QFuture<void>> &tasks() const { return m_tasks; }
    void clearTasks() { m_tasks.clear(); }
    // A new capture: numbering from 1, no pending tasks.
    void reset()
    {
        m_index = 0;
        m_tasks.clear();
    }
    void resetIndex() { m_index = 0; }

    // "2.5", "0.0", "73.125": shortest round-trip text with at least one
    // fractional digit; negative and not-a-number become "0.0".
    static QString relativeTimeText(double seconds);

private:
    CaptureCoordinator &m_coordinator;
    int m_index = 0;
    // Counts the clicks whose picture was asked for; shared with the rings waiting to show.
    std::shared_ptr<int> m_latestClick = std::make_shared<int>(0);
    QList<QFuture<void>> m_tasks;
};
