#include "Support/SpeechAudio.h"

#include "Support/ProcessEnd.h"

#include <QDir>
#include <QProcess>

namespace tandrel::test::SpeechAudio {
namespace {

bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        tandrel::test::endProcess(process);
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList outputFormat(int sampleRate, int channels)
{
    return { QStringLiteral("-r"), QString::number(sampleRate), QStringLiteral("-c"),
        QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
        QStringLiteral("signed") };
}

QStringList padding(double before, double after)
{
    return { QStringLiteral("pad"), QString::number(before), QString::number(after) };
}

} // namespace

QString goForwardRawPath()
{
    return QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
}

QString goForward(const QString &folder, const QString &name, int sampleRate, int channels,
    double padBeforeSeconds, double padAfterSeconds)
{
    const QString out = QDir(folder).filePath(name);
    const QStringList arguments
        = QStringList { QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
              QStringLiteral("16000"), QStringLiteral("-e"), QStringLiteral("signed"), QStringLiteral("-b"),
              QStringLiteral("16"), QStringLiteral("-c"), QStringLiteral("1"), goForwardRawPath() }
        + outputFormat(sampleRate, channels) + QStringList { out }
        + padding(padBeforeSeconds, padAfterSeconds);
    return run(QStringLiteral("sox"), arguments) ? out : QString();
}

QString spoken(const QString &folder, const QString &name, const QString &text, int sampleRate, int channels,
    double padBeforeSeconds, double padAfterSeconds)
{
    const QString raw = QDir(folder).filePath(name + QStringLiteral(".flite.wav"));
    if (!run(QStringLiteral("flite"),
            { QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"), text,
                QStringLiteral("-o"), raw }))
        return {};
    const QString out = QDir(folder).filePath(name);
    const QStringList arguments = QStringList { raw } + outputFormat(sampleRate, channels)
        + QStringList { out } + padding(padBeforeSeconds, padAfterSeconds);
    return run(QStringLiteral("sox"), arguments) ? out : QString();
}

QString silence(const QString &folder, const QString &name, double seconds, int sampleRate, int channels)
{
    const QString out = QDir(folder).filePath(name);
    const QStringList arguments = QStringList { QStringLiteral("-n") } + outputFormat(sampleRate, channels)
        + QStringList { out, QStringLiteral("trim"), QStringLiteral("0"), QString::number(seconds) };
    return run(QStringLiteral("sox"), arguments) ? out : QString();
}

QString joined(const QString &folder, const QString &name, const QStringList &files)
{
    const QString out = QDir(folder).filePath(name);
    return run(QStringLiteral("sox"), files + QStringList { out }) ? out : QString();
}

double durationSeconds(const QString &file)
{
    QString output;
    if (!run(QStringLiteral("soxi"), { QStringLiteral("-D"), file }, &output))
        return -1;
    return output.trimmed().toDouble();
}

} // namespace tandrel::test::SpeechAudio
