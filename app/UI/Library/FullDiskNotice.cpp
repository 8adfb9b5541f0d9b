#include "UI/Library/FullDiskNotice.h"

#include "Capture/CaptureCoordinator.h"
#include "Capture/CutShortCapture.h"
#include "UI/Access/Announcer.h"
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
    // Another capture's notice is news, even in the same words.
    if (session.id != m_session.id)
        m_spoken.clear();
    m_session = session;
    read();
}

void FullDiskNotice::sayEveryCutAloud()
{
    m_everyCut = true;
    read();
}

void FullDiskNotice::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    speakIfNew();
}

void FullDiskNotice::hideEvent(QHideEvent *event)
{
    QLabel::hideEvent(event);
    // Left and come back to: said again.
    if (window()->isVisible())
        m_spoken.clear();
}

void FullDiskNotice::speakIfNew()
{
    if (!m_everyCut || !isVisible() || QLabel::text() == m_spoken)
        return;
    if (!m_announcer)
        m_announcer = new Announcer(this);
    m_spoken = QLabel::text();
    m_announcer->announce(m_spoken);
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
    const auto reason = m_session.folder.isEmpty()
        ? std::nullopt
        : CutShortCapture::reason(m_session, m_coordinator.data());
    const bool cutShort = reason == CutShortCapture::Reason::diskFull;
    const bool changed = cutShort != m_cutShort;
    m_cutShort = cutShort;
    if (m_everyCut) {
        if (reason == CutShortCapture::Reason::ended) {
            setText(QStringLiteral("This capture was cut short: Tandrel ended while it was recording. What is "
                                   "here covers the recording up to that moment."));
            setAccessibleName(QStringLiteral("Cut short: Tandrel ended while recording"));
        } else if (reason == CutShortCapture::Reason::unfinished) {
            setText(QStringLiteral("This capture was stopped, but Tandrel ended before it finished making its "
                                   "documents. What is here covers the recording up to the stop."));
            setAccessibleName(QStringLiteral("Cut short: Tandrel ended while finishing"));
        } else {
            setText(FullDiskNotice::text());
            setAccessibleName(QStringLiteral("Cut short: the disk was full"));
        }
    }
    setVisible((m_cutShort || (m_everyCut && reason)) && m_aboveContent);
    speakIfNew();
    if (changed)
        emit recordChanged();
}
