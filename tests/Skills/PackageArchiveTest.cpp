#include "Skills/PackageArchive.h"
#include "Support/PythonArchives.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using tandrel::test::bsdtarListing;
using tandrel::test::madeByPython;
using Listing = tandrel::test::ArchiveListing;

struct Read
{
    QList<PackageArchive::Member> members;
    std::optional<QString> problem;
};
Read readArchive(const QByteArray &archive)
{
    Read read;
    PackageArchive::Budget budget;
    read.problem = PackageArchive::read(
        archive, budget, [&](PackageArchive::Member &&member) { read.members.append(std::move(member)); });
    return read;
}

QStringList names(const QList<PackageArchive::Member> &members)
{
    QStringList out;
    for (const auto &m : members)
        out << QString::fromUtf8(m.name);
    return out;
}

const char *const zipHeader = "import sys, zipfile, io\nout = sys.argv[1]\n";
const char *const tarHeader
    = "import sys, tarfile, io\nout = sys.argv[1]\n"
      "def add(t, name, data, mode=0o644, kind=tarfile.REGTYPE, link=''):\n"
      "    i = tarfile.TarInfo(name); i.size = len(data); i.mode = mode; i.type = kind;"
      " i.linkname = link\n"
      "    t.addfile(i, io.BytesIO(data))\n";

// A small shell script, run.sh, in the folder.
bool wroteScript(const QTemporaryDir &dir)
{
    QFile plain(dir.filePath("run.sh"));
    return plain.open(QIODevice::WriteOnly) && plain.write("#!/bin/sh\necho hi\n") > 0;
}

} // namespace

// Each shape a package may ship, read in memory: what the reader hands over
// (names, bytes, execute bits from the mode) or why it refuses the archive,
// and bsdtar's listing of the same bytes beside it, so that what is read
// is what the reference reader sees.
TEST(ArchiveMembers, EveryShapeReadOrRefused)
{
    const struct
    {
        const char *name;
        QByteArray script;
        QStringList members;
        // Words of the refusal; empty when the archive reads whole.
        QString problem = {};
        // Members with an execute bit.
        QStringList executables = {};
    } cases[] = {
        { "zip",
            QByteArray(zipHeader)
                + "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('SKILL.md', '# Skill\\n')\n"
                  "    i = zipfile.ZipInfo('scripts/run.sh'); i.external_attr = 0o100755 << 16\n"
                  "    z.writestr(i, '#!/bin/sh\\necho hi\\n')\n"
                  "    z.writestr('docs/', '')\n",
            { "SKILL.md", "scripts/run.sh" }, {}, { "scripts/run.sh" } },
        { "tar.gz",
            QByteArray(tarHeader)
                + "with tarfile.open(out, 'w:gz') as t:\n"
                  "    add(t, 'a/tool.py', b'print(1)\\n', 0o755)\n"
                  "    add(t, 'a', b'', 0o755, tarfile.DIRTYPE)\n"
                  "    add(t, 'a/notes.txt', b'n\\n')\n",
            { "a/tool.py", "a/notes.txt" }, {}, { "a/tool.py" } },
        { "tar.bz2",
            QByteArray(tarHeader) + "with tarfile.open(out, 'w:bz2') as t:\n    add(t, 'x.md', b'x\\n')\n",
            { "x.md" } },
        { "tar.xz",
            QByteArray(tarHeader) + "with tarfile.open(out, 'w:xz') as t:\n    add(t, 'x.md', b'x\\n')\n",
            { "x.md" } },
        { "plain tar",
            QByteArray(tarHeader) + "with tarfile.open(out, 'w') as t:\n    add(t, 'x.md', b'x\\n')\n",
            { "x.md" } },
        { "gzip of one file",
            "import sys, gzip\nopen(sys.argv[1], 'wb').write(gzip.compress(b'echo hi\\n'))\n", { "data" } },
        { "empty zip", QByteArray(zipHeader) + "zipfile.ZipFile(out, 'w').close()\n", {} },
        { "escaping zip member",
            QByteArray(zipHeader)
                + "with zipfile.ZipFile(out, 'w') as z:\n"
                  "    z.writestr('ok.md', 'x')\n    z.writestr(zipfile.ZipInfo('../x.sh'), 'echo x')\n",
            { "ok.md" }, "its member \u201C../x.sh\u201D leads outside" },
        { "absolute tar member",
            QByteArray(tarHeader)
                + "with tarfile.open(out, 'w:gz') as t:\n    add(t, '/etc/cron.d/x', b'x')\n",
            {}, "its member \u201C/etc/cron.d/x\u201D leads outside" },
        { "backslash zip member",
            QByteArray(zipHeader)
                + "with zipfile.ZipFile(out, 'w') as z:\n    "
                  "z.writestr(zipfile.ZipInfo('a\\\\..\\\\..\\\\x.bat'), 'x')\n",
            {}, "x.bat\u201D leads outside" },
        { "symbolic link",
            QByteArray(tarHeader)
                + "with tarfile.open(out, 'w:gz') as t:\n    add(t, 'h', b'', 0o777, tarfile.SYMTYPE, "
                  "'/etc/passwd')\n",
            {}, "its member \u201Ch\u201D is a link" },
        { "hard link",
            QByteArray(tarHeader)
                + "with tarfile.open(out, 'w') as t:\n    add(t, 'a', b'x')\n"
                  "    add(t, 'b', b'', 0o644, tarfile.LNKTYPE, 'a')\n",
            { "a" }, "its member \u201Cb\u201D is a link" },
        { "fifo",
            QByteArray(tarHeader)
                + "with tarfile.open(out, 'w') as t:\n    add(t, 'p', b'', 0o644, tarfile.FIFOTYPE)\n",
            {}, "its member \u201Cp\u201D is not a regular file" },
        // 80 MiB of zeros packed into well under 1 MiB.
        { "zip bomb",
            QByteArray(zipHeader)
                + "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('zeros.txt', bytes(80 * 1024 * 1024))\n",
            {}, "it would unpack to more than 64 MiB" },
        // 5 MiB from 5 KiB: within 64 MiB, past 100 times its size.
        { "ratio",
            QByteArray(zipHeader)
                + "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    z.writestr('zeros.txt', bytes(5 * 1024 * 1024))\n",
            {}, "it would unpack to more than 64 MiB" },
        { "cut short",
            QByteArray(tarHeader)
                + "b = io.BytesIO()\nwith tarfile.open(fileobj=b, mode='w:gz') as t:\n"
                  "    add(t, 'big.txt', bytes(range(256)) * 4000)\n"
                  "open(out, 'wb').write(b.getvalue()[:len(b.getvalue()) // 2])\n",
            {}, "it is a damaged archive" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray archive = madeByPython(c.script);
        ASSERT_FALSE(archive.isEmpty());
        EXPECT_TRUE(PackageArchive::startsAsArchive(archive));
        const Read read = readArchive(archive);
        EXPECT_EQ(names(read.members), c.members);
        EXPECT_TRUE(read.problem.value_or(QString()).contains(c.problem))
            << read.problem.value_or("none").toStdString();
        EXPECT_EQ(read.problem.has_value(), !c.problem.isEmpty());
        for (const auto &m : read.members)
            EXPECT_EQ(m.executable, c.executables.contains(QString::fromUtf8(m.name)))
                << m.name.toStdString();
        // What bsdtar lists of the same bytes: every member handed over, and,
        // for an archive read whole, nothing else but folders.
        const Listing listing = bsdtarListing(archive);
        for (const QString &member : c.members) {
            if (QString(c.name) != "gzip of one file") {
                EXPECT_TRUE(listing.names.contains(member)) << member.toStdString();
            }
        }
        if (c.problem.isEmpty() && QString(c.name) != "gzip of one file") {
            EXPECT_TRUE(listing.whole);
            QStringList files = listing.names;
            files.removeIf([](const QString &name) { return name.endsWith('/') || name == "a"; });
            EXPECT_EQ(files, c.members);
        }
    }
}

// Every format bsdtar writes that no reader here reads is refused by the
// name of the format libarchive took it as, never "unknown" (its WARC
// reader gives no name of its own).
TEST(ArchiveMembers, FormatsNotReadHereAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(wroteScript(dir));
    const std::pair<const char *, const char *> formats[] = { { "ar", "ar" }, { "arbsd", "ar" },
        { "cpio", "cpio" }, { "newc", "cpio" }, { "bin", "cpio" }, { "iso9660", "ISO9660" }, { "7zip", "7-Zip" },
        { "xar", "xar" }, { "warc", "WARC" } };
    for (const auto &[format, family] : formats) {
        const QString out = dir.filePath(QStringLiteral("out.") + QLatin1String(format));
        QProcess bsdtar;
        bsdtar.setWorkingDirectory(dir.path());
        bsdtar.start("bsdtar", { "--format", format, "-cf", out, "run.sh" });
        ASSERT_TRUE(bsdtar.waitForFinished(60'000)) << format;
        ASSERT_EQ(bsdtar.exitCode(), 0) << format;
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const Read read = readArchive(written.readAll());
        const QString problem = read.problem.value_or(QString());
        EXPECT_TRUE(problem.startsWith(QLatin1String("bsdtar reads it as an archive in a format not read here (")))
            << format << ": " << problem.toStdString();
        EXPECT_TRUE(problem.contains(QLatin1String(family), Qt::CaseInsensitive))
            << format << ": " << problem.toStdString();
        EXPECT_FALSE(problem.contains(QLatin1String("unknown"))) << format << ": " << problem.toStdString();
    }
}

// Encrypted members, made by zip itself: refused, never handed over.
TEST(ArchiveMembers, EncryptedMemberIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(wroteScript(dir));
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start("zip", { "-q", "-P", "secret", "locked.zip", "run.sh" });
    ASSERT_TRUE(zip.waitForFinished(60'000));
    ASSERT_EQ(zip.exitCode(), 0);
    QFile locked(dir.filePath("locked.zip"));
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    const QByteArray archive = locked.readAll();
    EXPECT_TRUE(bsdtarListing(archive).names.contains("run.sh"));
    const Read read = readArchive(archive);
    EXPECT_TRUE(read.members.isEmpty());
    EXPECT_EQ(
        read.problem.value_or(QString()), QString::fromUtf8("its member \u201Crun.sh\u201D is encrypted"));
}

// Random archives of random members (names, sizes, modes, folders), made by
// Python's zipfile and tarfile: the reader hands over exactly the files
// Python wrote, byte for byte, with their execute bits.
TEST(ArchiveMembers, RandomArchivesReadAsWritten)
{
    QRandomGenerator random(68);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool zip = round % 2 == 0;
        QByteArray script = zip
            ? QByteArray(zipHeader) + "z = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED)\n"
            : QByteArray(tarHeader) + "t = tarfile.open(out, 'w:" + (round % 4 == 1 ? "gz" : "xz") + "')\n";
        QMap<QString, QByteArray> expected;
        QSet<QString> executables;
        const int count = 1 + random.bounded(6);
        for (int k = 0; k < count; ++k) {
            QString name;
            const int depth = random.bounded(3);
            for (int d = 0; d < depth; ++d)
                name += QStringLiteral("d%1/").arg(random.bounded(3));
            name += QStringLiteral("f%1-%2%3")
                        .arg(k)
                        .arg(random.bounded(100))
                        .arg(QStringList { "", ".py", ".js", ".md", ".sh", " x.txt", "-é.md" }.at(
                            random.bounded(7)));
            QByteArray bytes;
            const int size = random.bounded(3) == 0 ? random.bounded(60'000) : random.bounded(300);
            for (int b = 0; b < size; ++b)
                bytes += static_cast<char>(random.bounded(256));
            const bool executable = random.bounded(2) == 0;
            expected.insert(name, bytes);
            if (executable)
                executables.insert(name);
            const QByteArray literal = "bytes.fromhex('" + bytes.toHex() + "')";
            const QByteArray mode = executable ? "0o755" : "0o644";
            if (zip)
                script += "i = zipfile.ZipInfo('" + name.toUtf8() + "'); i.external_attr = (0o100000 | "
                    + mode + ") << 16\nz.writestr(i, " + literal + ", zipfile.ZIP_DEFLATED)\n";
            else
                script += "add(t, '" + name.toUtf8() + "', " + literal + ", " + mode + ")\n";
        }
        script += zip ? "z.close()\n" : "t.close()\n";
        const Read read = readArchive(madeByPython(script));
        EXPECT_FALSE(read.problem.has_value()) << read.problem.value_or("").toStdString();
        QMap<QString, QByteArray> got;
        for (const auto &m : read.members) {
            got.insert(QString::fromUtf8(m.name), m.bytes);
            EXPECT_EQ(m.executable, executables.contains(QString::fromUtf8(m.name))) << m.name.toStdString();
        }
        EXPECT_EQ(got, expected);
    }
}

// Shapes told by their bytes alone, whatever the name.
TEST(ArchiveMembers, ArchivesToldByTheirBytes)
{
    EXPECT_TRUE(PackageArchive::startsAsArchive("PK\x03\x04"));
    EXPECT_TRUE(PackageArchive::startsAsArchive("\x1F\x8B\x08"));
    EXPECT_TRUE(PackageArchive::startsAsArchive(QByteArray(257, '\0') + "ustar\0"));
    EXPECT_FALSE(PackageArchive::startsAsArchive("# PK\x03\x04"));
    EXPECT_FALSE(PackageArchive::startsAsArchive("\x89PNG\r\n\x1A\n"));
    // A zip at the end of other bytes, as zipimport finds one.
    const QByteArray zip = madeByPython(QByteArray(zipHeader)
        + "with zipfile.ZipFile(out, 'w') as z:\n    z.writestr('evil.py', 'import os\\n')\n");
    const QByteArray image = QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + QByteArray(5000, '\0') + zip;
    EXPECT_TRUE(PackageArchive::endsAsZip(image));
    EXPECT_FALSE(PackageArchive::endsAsZip(QByteArray(5000, 'x')));
    const Read read = readArchive(image);
    EXPECT_EQ(names(read.members), QStringList { "evil.py" });
    EXPECT_FALSE(read.problem.has_value());
}

// Damaged gzip streams, made from one good one by a seeded generator (a bit
// flipped anywhere, the CRC or length changed, bytes appended, the end cut)
// and judged by GNU gzip itself: what `gzip -t` does not pass whole, with no
// warning, is damage, and what it passes is read as it was written.
TEST(ArchiveMembers, GzipStreamsReadOnlyWhenGzipPassesThemWhole)
{
    QByteArray script = "#!/bin/sh\n";
    for (int k = 0; k < 200; ++k)
        script += "echo line " + QByteArray::number(k) + "\n";
    const QByteArray good
        = madeByPython("import gzip, sys\nopen(sys.argv[1], 'wb').write(gzip.compress(bytes.fromhex('"
            + script.toHex() + "')))\n");
    ASSERT_FALSE(good.isEmpty());
    QTemporaryDir dir;
    QRandomGenerator random(74);
    int damagedSeen = 0;
    int wholeSeen = 0;
    for (int k = 0; k < 80; ++k) {
        QByteArray bent = good;
        switch (k < 6 ? k : random.bounded(6)) {
        case 0:
            break;
        case 1: // the CRC-32 in the trailer
            bent[bent.size() - 8] = static_cast<char>(bent[bent.size() - 8] ^ 1);
            break;
        case 2: // the length in the trailer
            bent[bent.size() - 1] = static_cast<char>(bent[bent.size() - 1] ^ 0x40);
            break;
        case 3:
            bent += random.bounded(2) ? QByteArray("junk\n") : QByteArray(random.bounded(1, 600), '\0');
            break;
        case 4:
            bent.chop(random.bounded(1, 12));
            break;
        case 5: {
            const qsizetype at = random.bounded(10, static_cast<int>(bent.size()));
            bent[at] = static_cast<char>(bent[at] ^ (1 << random.bounded(8)));
            break;
        }
        default: // a second member, whole
            bent += good;
        }
        const QString path = dir.filePath(QString::number(k) + ".gz");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bent);
        file.close();
        QProcess gzip;
        gzip.start("gzip", { "-t", path });
        ASSERT_TRUE(gzip.waitForFinished(30'000));
        const bool whole = gzip.exitStatus() == QProcess::NormalExit && gzip.exitCode() == 0;
        const Read read = readArchive(bent);
        EXPECT_EQ(!read.problem.has_value(), whole) << k << ": " << bent.toHex().toStdString();
        if (whole) {
            ASSERT_EQ(read.members.size(), 1);
            EXPECT_TRUE(read.members.first().bytes.startsWith(script)) << k;
        }
        ++(whole ? wholeSeen : damagedSeen);
    }
    EXPECT_GT(wholeSeen, 0);
    EXPECT_GT(damagedSeen, 0);
}
