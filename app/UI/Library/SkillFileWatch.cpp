#include "UI/Library/SkillFileWatch.h"

#include <QFileInfo>

SkillFileWatch::SkillFileWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(defaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SkillFileWatch::poll);
}

void SkillFileWatch::start(const QString &path)
{
    stop();
    m_path = path;
    m_timer.start();
}

void SkillFileWatch::stop()
{
    m_timer.stop();
    m_lastSize = -1;
    ++m_generation;
}

void SkillFileWatch::poll()
{
    if (!m_timer.isActive())
        return;
    const QFileInfo info(m_path);
    if (!info.isFile()) {
        m_lastSize = -1;
        return;
    }
    const qint64 size = info.size();
    if (size <= 0 || size != m_lastSize) {
        m_lastSize = size;
        return;
    }
    const QString path = m_path;
    stop();
    const quint64 generation = m_generation;
    // Handled after the tick, as its own task; a stop in between cancels it.
    QMetaObject::invokeMethod(
        this,
        [this, path, generation] {
            if (generation == m_generation)
                emit found(path);
        },
        Qt::QueuedConnection);
}
