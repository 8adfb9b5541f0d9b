#pragma once

#include <QString>
#include <QStringList>

// Real speech and silence for tests, made with sox and flite into a folder
// the test owns. Each function returns the WAV file's path, or an empty
// string when the tool failed.
namespace tandrel::test::SpeechAudio {

// pocketsphinx-testdata's recording of "go forward ten meters" (16 kHz mono).
QString goForwardRawPath();
QString goForward(const QString &folder, const QString &name, int sampleRate = 16000, int channels = 1,
    double padBeforeSeconds = 0.3, double padAfterSeconds = 0.3);
// flite's kal16 voice: the synthetic voice pocketsphinx understands best.
QString spoken(const QString &folder, const QString &name, const QString &text, int sampleRate = 16000,
    int channels = 1, double padBeforeSeconds = 0.3, double padAfterSeconds = 0.3);
QString silence(
    const QString &folder, const QString &name, double seconds, int sampleRate = 16000, int channels = 1);
// The files one after the other (same rate and channels).
QString joined(const QString &folder, const QString &name, const QStringList &files);
// Seconds of audio in a file, as sox counts them.
double durationSeconds(const QString &file);

} // namespace tandrel::test::SpeechAudio
