#include "UI/Shell/RecordingCountdownOverlay.h"

#include "UI/Shell/CountdownPanel.h"
#include "UI/Shell/OverlayPlacement.h"

#include <QCoreApplication>
#include <QKeyEvent>

RecordingCountdownOverlay::RecordingCountdownOverlay(QObject *parent)
    : QObject(parent)
{
    m_ticks.setInterval(1000);
    m_ticks.setTimerType(Qt::PreciseTimer);
    connect(&m_ticks, &QTimer::timeout, this, &RecordingCountdownOverlay::tick);
}

RecordingCountdownOverlay::~RecordingCountdownOverlay()
{
    finish(RecordingCountdownResult::cancelled);
}

QString RecordingCountdownOverlay::hintText()
{
    return QStringLiteral("Space to start now · Esc to cancel");
}

QWidget *RecordingCountdownOverlay::panel() const
{
    return m_panel;
}

QFuture<RecordingCountdownResult> RecordingCountdownOverlay::run(int seconds)
{
    // A second countdown never disturbs the one on screen.
    if (m_panel)
        return QtFuture::makeReadyFuture(RecordingCountdownResult::cancelled);

    m_promise.emplace();
    m_promise->start();
    QFuture<RecordingCountdownResult> future = m_promise->future();
    m_watcher = std::make_unique<QFutureWatcher<RecordingCountdownResult>>();
    connect(
        m_watcher.get(), &QFutureWatcherBase::canceled, this,
        [this] { finish(RecordingCountdownResult::cancelled); }, Qt::QueuedConnection);
    m_watcher->setFuture(future);
    show(seconds);
    return future;
}

void RecordingCountdownOverlay::cancel()
{
    if (m_panel)
        finish(RecordingCountdownResult::cancelled);
}

void RecordingCountdownOverlay::setLabel(int value)
{
    m_label = QString::number(value);
    if (m_panel)
        m_panel->setLabel(m_label);
}

void RecordingCountdownOverlay::show(int seconds)
{
    m_subtitle = hintText();
    m_panel = new CountdownPanel;
    m_panel->setSubtitle(m_subtitle);
    setLabel(seconds);
    OverlayPlacement::centerOnActiveScreen(m_panel);
    m_panel->show();
    m_panel->raise();

    QCoreApplication::instance()->installEventFilter(this);
    m_keyFilterInstalled = true;

    m_remaining = seconds;
    if (seconds < 1) {
        QTimer::singleShot(0, this, [this] {
            if (m_panel)
                finish(RecordingCountdownResult::completed);
        });
        return;
    }
    m_ticks.start();
}

void RecordingCountdownOverlay::tick()
{
    if (m_remaining >= 2) {
        --m_remaining;
        setLabel(m_remaining);
        return;
    }
    finish(RecordingCountdownResult::completed);
}

bool RecordingCountdownOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (m_panel && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Escape) {
            // Claimed before any shortcut or widget sees it.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            finish(key == Qt::Key_Space ? RecordingCountdownResult::skipped
                                        : RecordingCountdownResult::cancelled);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void RecordingCountdownOverlay::finish(RecordingCountdownResult result)
{
    // Taken first: a second finish closes nothing and resolves nothing.
    std::optional<QPromise<RecordingCountdownResult>> promise = std::move(m_promise);
    m_promise.reset();
    m_ticks.stop();
    if (m_keyFilterInstalled) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_keyFilterInstalled = false;
    }
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_watcher) {
        m_watcher->disconnect(this);
        m_watcher.release()->deleteLater();
    }
    if (promise) {
        if (!promise->isCanceled())
            promise->addResult(result);
        promise->finish();
    }
}
