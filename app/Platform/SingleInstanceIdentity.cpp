#include "Platform/SingleInstanceIdentity.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The run folder itself may be a broken link or a file: only the folder
// holding it is resolved.
QString comparable(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? info.absoluteFilePath() : QDir(parent).filePath(info.fileName());
}

} // namespace

SingleInstanceIdentity::SingleInstanceIdentity(QString runFolder, QObject *parent)
    : QObject(parent)
    , m_runFolder(std::move(runFolder))
{
}

bool SingleInstanceIdentity::sameFolder(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && comparable(a) == comparable(b);
}

QString SingleInstanceIdentity::RunFolder()
{
    return QDir::cleanPath(QDir(m_runFolder).absolutePath());
}
