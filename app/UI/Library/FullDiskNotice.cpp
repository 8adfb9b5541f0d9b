#include "UI/Library/FullDiskNotice.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CutShortCapture.h"
#include "UI/Library/LibraryStyle.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// meta.json is replaced by a rename: a burst of folder events is one read.
constexpr int kReadDelayMs = 100;

} // namespace

QString FullDiskNotice::text()
{
    return QStringLiteral(
        "This capture was cut short: the disk was full, so Tandrel stopped recording. What is here "
        "covers the recording up to that moment.");
}

FullDiskNotice::FullDiskNotice(QWidget *parent)
    : QLabel(text(), parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_readSoon(new QTimer(this))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setContentsMargins(12, 8, 12, 8);
    setAccessibleName(QStringLiteral("Cut short: the disk was full"));
    LibraryStyle::callout(this);
    LibraryStyle::setTone(this, LibraryStyle::Tone::orange);
    hide();
    m_readSoon->setSingleShot(true);
    m_readSoon->setInterval(kReadDelayMs);
    connect(m_readSoon, &QTimer::timeout, this, &FullDiskNotice::read);
    // A recording folder changes many times a second: the read already due serves them all.
    const auto readSoon = [this] {
        if (!m_readSoon->isActive())
            m_readSoon->start();
    };
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, readSoon);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, readSoon);
}

void FullDiskNotice::follow(const Session &session, const CaptureCoordinator *coordinator)
{
    if (m_coordinator != coordinator) {
        if (m_coordinator)
            disconnect(m_coordinator, nullptr, this, nullptr);
        m_coordinator = coordinator;
        if (coordinator) {
            connect(coordinator, &CaptureCoordinator::currentSessionChanged, this, &FullDiskNotice::read);
            connect(coordinator, &CaptureCoordinator::isStoppingChanged, this, &FullDiskNotice::read);
        }
    }
    m_session = session;
    read();
}

void FullDiskNotice::setAboveContent(bool shown)
{
    m_aboveContent = shown;
    setVisible(m_cutShort && m_aboveContent);
}

// The folder catches meta.json renamed into place; the file, a write in place.
// A watch on a replaced file ends with it, so it is set again each time.
void FullDiskNotice::watch()
{
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_session.folder.isEmpty() || !QFileInfo(m_session.folder).isDir())
        return;
    m_watcher->addPath(m_session.folder);
    if (QFileInfo::exists(m_session.metaPath()))
        m_watcher->addPath(m_session.metaPath());
}

void FullDiskNotice::read()
{
    watch();
    const bool cutShort = !m_session.folder.isEmpty()
        && CutShortCapture::reason(m_session, m_coordinator.data()) == CutShortCapture::Reason::diskFull;
    const bool changed = cutShort != m_cutShort;
    m_cutShort = cutShort;
    setVisible(m_cutShort && m_aboveContent);
    if (changed)
        emit recordChanged();
}
