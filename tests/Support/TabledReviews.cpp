#include "Support/TabledReviews.h"

#include "Support/PythonArchives.h"
#include "Support/ReferenceMarkdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace tandrel::test {

bool packageRunsItsDownload(const QMap<QString, QByteArray> &files, const QSet<QString> &executables,
    const QString &fenceAs, const QStringList &command)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString mark = dir.filePath("mark");
    const QString work = dir.filePath("package");
    QDir().mkpath(bin);
    QDir().mkpath(work);
    const auto write = [](const QString &path, const QByteArray &bytes, bool executable) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(bytes);
        file.close();
        return !executable || file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    if (!write(bin + "/curl", "#!/bin/sh\necho ran >> \"$TANDREL_MARK\"\necho 'echo RAN'\n", true))
        return false;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (!write(work + "/" + file.key(), file.value(), executables.contains(file.key())))
            return false;
    }
    if (!fenceAs.isEmpty()) {
        const auto blocks = tandrel::test::ReferenceMarkdown::fencedCodeBlocks(
            { QString::fromUtf8(files.value("SKILL.md")) });
        if (blocks.isEmpty() || blocks.first().isEmpty()
            || !write(work + "/" + fenceAs, blocks.first().first().text.toUtf8(), true))
            return false;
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
    environment.insert("TANDREL_MARK", mark);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work);
    // clock: runs a tool named by the caller; its end is the state waited for
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
    }
    return QFile::exists(mark);
}

} // namespace tandrel::test
