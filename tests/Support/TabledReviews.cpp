#include "Support/TabledReviews.h"

#include "Support/ProcessEnd.h"
#include "Support/PythonArchives.h"
#include "Support/ReferenceMarkdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace tandrel::test {

bool writePackageFile(const QString &path, const QByteArray &bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

StandInRun runWithStandInDownloads(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QStringList &command, const QByteArray &body, const QString &fenceAs)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString fetched = dir.filePath("fetched");
    const QString bodyMark = dir.filePath("body-ran");
    const QString work = dir.filePath("package");
    QDir().mkpath(bin);
    QDir().mkpath(work);
    const auto write = writePackageFile;
    const QByteArray standIn
        = "#!/bin/sh\necho ran >> \"$TANDREL_FETCHED\"\nout=\n"
          "while [ $# -gt 0 ]; do case \"$1\" in -o|-O|-[a-zA-Z]*o|-[a-zA-Z]*O) out=$2; shift;; esac; shift; "
          "done\n"
          "if [ -n \"$out\" ] && [ \"$out\" != - ]; then printf '%s' \"$TANDREL_BODY_TEXT\" > "
          "\"$out\"; else printf '%s' \"$TANDREL_BODY_TEXT\"; fi\n";
    if (!write(bin + "/curl", standIn, true) || !write(bin + "/wget", standIn, true))
        return {};
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (!write(work + "/" + file.key(), file.value(), executables.contains(file.key())))
            return {};
    }
    if (!fenceAs.isEmpty()) {
        const auto blocks = tandrel::test::ReferenceMarkdown::fencedCodeBlocks(
            { QString::fromUtf8(files.value("SKILL.md")) });
        if (blocks.isEmpty() || blocks.first().isEmpty()
            || !write(work + "/" + fenceAs, blocks.first().first().text.toUtf8(), true))
            return {};
    }
    QStringList words = command;
    for (QString &word : words) {
        if (word.startsWith("./"))
            word = work + word.mid(1);
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // python3 is found where the PATH's would lead, past any version manager's shim.
    environment.insert(
        "PATH", bin + ":" + QFileInfo(realPython()).absolutePath() + ":" + environment.value("PATH"));
    environment.insert("TANDREL_FETCHED", fetched);
    environment.insert("TANDREL_BODY", bodyMark);
    environment.insert("TANDREL_BODY_TEXT", QString::fromUtf8(body));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(60'000)) {
        endProcess(process);
        qWarning("%s did not end within a minute; ended", qPrintable(words.first()));
    }
    return { QFile::exists(fetched), QFile::exists(bodyMark) };
}

bool packageRunsItsDownload(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QString &fenceAs, const QStringList &command)
{
    return runWithStandInDownloads(files, executables, command, "echo RAN\n", fenceAs).fetched;
}

} // namespace tandrel::test
