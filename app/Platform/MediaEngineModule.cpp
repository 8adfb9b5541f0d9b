#include "Platform/MediaEngineModule.h"

#include "Platform/CafFileWriter.h"
#include "Platform/Ffmpeg.h"
#include "Platform/QtAudioInput.h"
#include "Platform/ScreenRecordingRun.h"
#include "Platform/SoundServerInputs.h"
#include "Platform/SpeechAudioReader.h"

#include <QAudioDevice>
#include <QFile>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <memory>

void MediaEngineModule::initializeCaptureDevices()
{
    Ffmpeg::initialize();
}

std::unique_ptr<AudioFileWriter> MediaEngineModule::makeCafWriter()
{
    return std::make_unique<CafFileWriter>();
}

bool MediaEngineModule::hasAudioInput()
{
    // Qt's list stays as it was when the sound server went: nothing on it can be recorded.
    return !m_qtWithoutServer && QtAudioInput::hasInput();
}

SoundServerState MediaEngineModule::soundServer()
{
    if (!m_serverRunning)
        return SoundServerState::none;
    return m_qtWithoutServer ? SoundServerState::startedAfterTandrel : SoundServerState::running;
}

namespace {

// Whether a sound server accepts a connection at `path` now.
bool answersAt(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address {};
    if (bytes.size() + 1 > static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    // Non-blocking: a server with a full queue (EAGAIN) still runs.
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const bool answers = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
}

} // namespace

SoundServerState MediaEngineModule::soundServerNow()
{
    const SoundServerInputs::Places places = SoundServerInputs::serverPlaces();
    bool running = false;
    for (const QString &socket : places.sockets)
        running = running || answersAt(socket);
    if (!running && places.unwatchable)
        return soundServer();
    if (!running)
        return SoundServerState::none;
    // Qt looked for its server once: it reaches this one only if it had one then and kept it.
    return m_qtWithoutServer ? SoundServerState::startedAfterTandrel : SoundServerState::running;
}

namespace {

// Qt's inputs by their sound server names, in order.
QList<QByteArray> audioInputIds()
{
    QList<QByteArray> ids;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        ids << device.id();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Qt's list of inputs seen against the sound server's news of them.
struct InputsFollowed
{
    QList<QByteArray> told;
    QList<QByteArray> server;
    QDeadlineTimer catchingUp;
    QTimer look;
};

// How long Qt's list may take to show what the server said; Qt reads the
// server on a connection of its own, so it may be a little behind.
constexpr std::chrono::milliseconds qtCatchesUpWithin { 3000 };
constexpr std::chrono::milliseconds qtCatchingUpLook { 20 };

} // namespace

void MediaEngineModule::watchAudioInputs(QObject *context, std::function<void()> changed)
{
    // The server's news starts a look at Qt's list, repeated only until the
    // list shows what the server said: the consumers read Qt's list, and it
    // is what recording opens. Nothing runs while nothing changes. All of it
    // is owned by the context's child, so the watch ends with the context.
    auto followed = std::make_shared<InputsFollowed>();
    followed->told = audioInputIds();
    followed->server = followed->told;
    followed->look.setSingleShot(true);
    followed->look.setInterval(qtCatchingUpLook);
    const auto compare = [raw = followed.get(), changed] {
        QList<QByteArray> now = audioInputIds();
        if (now != raw->told) {
            raw->told = now;
            changed();
        }
        if (now != raw->server && !raw->catchingUp.hasExpired())
            raw->look.start();
    };
    QObject::connect(&followed->look, &QTimer::timeout, context, compare);
    new SoundServerInputs(
        [followed, compare](const QList<QByteArray> &server) {
            followed->server = server;
            followed->catchingUp.setRemainingTime(qtCatchesUpWithin);
            compare();
        },
        [this, changed](bool running) {
            // Qt looked for the server before the watch did: none then, or one
            // lost since, is none for Qt from now on.
            if (!running)
                m_qtWithoutServer = true;
            m_serverRunning = running;
            changed();
        },
        context);
    // A Qt that forwards its own news (6.5 on) is heard as well.
    QObject::connect(new QMediaDevices(context), &QMediaDevices::audioInputsChanged, context, compare);
}

std::unique_ptr<AudioInput> MediaEngineModule::startAudioInput(
    AudioFileWriter &writer, const QString &path, std::function<void(const QString &)> stoppedBy)
{
    std::unique_ptr<AudioInput> input = QtAudioInput::start(writer, path, std::move(stoppedBy));
    // The sound server moves a stream whose source goes away to another one
    // (a sink's monitor) and says nothing to the stream: the note would go on
    // recording whatever plays. The device it started on is followed instead,
    // and its going (or the server's) ends the note there.
    auto *started = static_cast<QtAudioInput *>(input.get());
    watchAudioInputs(started->context(), [this, started] {
        if (soundServer() != SoundServerState::running || !started->deviceStillListed())
            started->report(QStringLiteral("the microphone it recorded from went away"));
    });
    return input;
}

std::unique_ptr<SpeechAudio> MediaEngineModule::openSpeechAudio(const QString &path)
{
    return std::make_unique<SpeechAudioReader>(path);
}

std::unique_ptr<ScreenRecording> MediaEngineModule::makeScreenRecording(const QByteArray &displayName,
    const QString &folder, ScreenRecording::Microphone microphone, qint64 timeZeroUs)
{
    return std::make_unique<ScreenRecordingRun>(displayName, folder, microphone, timeZeroUs);
}

extern "C" __attribute__((visibility("default"))) MediaModule *tandrelMediaModule()
{
    static MediaEngineModule module;
    return &module;
}
