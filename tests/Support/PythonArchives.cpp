#include "Support/PythonArchives.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tandrel::test {

const QString &realPython()
{
    static const QString path = [] {
        QProcess python;
        // clock: an inline program of fixed text that prints a path and ends
        python.start("python3", { "-c", "import sys; print(sys.executable)" });
        const bool ran = python.waitForFinished(120'000) && python.exitCode() == 0;
        const QString executable = QString::fromLocal8Bit(python.readAllStandardOutput()).trimmed();
        return ran && !executable.isEmpty() ? executable : QString("python3");
    }();
    return path;
}

QByteArray madeByPython(const QByteArray &script)
{
    QTemporaryDir dir;
    QFile source(dir.filePath("make.py"));
    if (!source.open(QIODevice::WriteOnly) || source.write(script) != script.size()) {
        ADD_FAILURE() << "cannot write the Python script";
        return {};
    }
    source.close();
    QProcess python;
    python.setWorkingDirectory(dir.path());
    // clock: runs a tool named by the caller; its end is the state waited for
    python.start(realPython(), { source.fileName(), dir.filePath("out") });
    if (!python.waitForFinished(120'000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3: " << python.errorString().toStdString() << " "
                      << python.readAllStandardError().toStdString();
        return {};
    }
    QFile out(dir.filePath("out"));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

QByteArray packed(const QString &format, const QList<PackedFile> &members)
{
    QByteArray script = "import io, sys, tarfile, zipfile\nout = sys.argv[1]\n";
    script += format == "zip" ? "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
                              : "t = tarfile.open(out, '" + format.toUtf8() + "')\n";
    for (const PackedFile &member : members) {
        const QByteArray name = "bytes.fromhex('" + member.name.toUtf8().toHex() + "').decode()";
        const QByteArray data = member.zeros ? "bytes(" + QByteArray::number(member.zeros) + ")"
                                             : "bytes.fromhex('" + member.bytes.toHex() + "')";
        const QByteArray mode = "0o" + QByteArray::number(member.mode, 8);
        if (format == "zip") {
            script += "i = zipfile.ZipInfo(" + name + "); i.external_attr = (0o100000 | " + mode
                + ") << 16; i.compress_type = zipfile.ZIP_DEFLATED\nz.writestr(i, " + data + ")\n";
        } else {
            script += "d = " + data + "\ni = tarfile.TarInfo(" + name + "); i.size = 0 if "
                + (member.linkTo.isEmpty() ? "False" : "True") + " else len(d); i.mode = " + mode + "\n";
            if (!member.linkTo.isEmpty())
                script += "i.type = tarfile.SYMTYPE; i.linkname = '" + member.linkTo.toUtf8() + "'\n";
            script += "t.addfile(i, io.BytesIO(d))\n";
        }
    }
    script += format == "zip" ? "z.close()\n" : "t.close()\n";
    return madeByPython(script);
}

QByteArray encryptedZip(const QString &member, const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(member));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", { "-q", "-P", "secret", "locked.zip", member });
    if (!zip.waitForFinished(60'000) || zip.exitCode() != 0) {
        ADD_FAILURE() << "zip: " << zip.errorString().toStdString();
        return {};
    }
    QFile out(dir.filePath("locked.zip"));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

ArchiveListing bsdtarListing(const QByteArray &archive)
{
    QProcess bsdtar;
    bsdtar.start("bsdtar", { "-tf", "-" });
    if (!bsdtar.waitForStarted(60'000)) {
        ADD_FAILURE() << "bsdtar: " << bsdtar.errorString().toStdString();
        return {};
    }
    bsdtar.write(archive);
    bsdtar.closeWriteChannel();
    if (!bsdtar.waitForFinished(60'000))
        return {};
    ArchiveListing listing;
    listing.whole = bsdtar.exitStatus() == QProcess::NormalExit && bsdtar.exitCode() == 0;
    listing.names = QString::fromUtf8(bsdtar.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return listing;
}

} // namespace tandrel::test
