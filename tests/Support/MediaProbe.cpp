#include "Support/MediaProbe.h"

#include <QProcess>

namespace tandrel::test {

std::pair<int, QString> runForOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return { -1, {} };
    return { process.exitCode(), QString::fromUtf8(process.readAll()).trimmed() };
}

std::optional<double> mediaSeconds(const QString &path)
{
    const auto [probed, duration] = runForOutput(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    bool ok = false;
    const double seconds = duration.toDouble(&ok);
    if (probed != 0 || !ok)
        return std::nullopt;
    return seconds;
}

} // namespace tandrel::test
