#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tandrel::test {

// The interpreter `python3` on the PATH runs, by its real path: a version
// manager's shim in front of it costs a shell or two at every start.
const QString &realPython();

// The bytes a Python script writes to the file named by sys.argv[1] (its
// working folder is a temp folder); empty, with a test failure, when it fails.
QByteArray madeByPython(const QByteArray &script);

// A member of an archive a test package ships.
struct PackedFile
{
    QString name;
    QByteArray bytes;
    int mode = 0644;
    // That many zero bytes instead of bytes, made by Python itself.
    qint64 zeros = 0;
    // A symbolic link to this instead of a file (tar only).
    QString linkTo = {};
};

// The archive Python's zipfile ("zip") or tarfile ("w", "w:gz", "w:xz", …)
// makes of the members, as a package would ship it; empty when Python failed.
QByteArray packed(const QString &format, const QList<PackedFile> &members);

// A zip whose one member is encrypted with a password, made by zip itself.
QByteArray encryptedZip(const QString &member, const QByteArray &bytes);

// bsdtar's own list of the archive's entries (`bsdtar -tf -`), and whether it read it whole.
struct ArchiveListing
{
    QStringList names;
    bool whole = false;
};
ArchiveListing bsdtarListing(const QByteArray &archive);

} // namespace tandrel::test
