#include "Core/PathComponent.h"

#include "Core/TandrelError.h"

#include <QDir>
#include <QFileInfo>

namespace PathComponent {

bool isSafe(const QString &component)
{
    return !component.isEmpty() && component != QLatin1String(".")
        && component != QLatin1String("..") && !component.contains(QLatin1Char('/'))
        && !component.contains(QChar(0));
}

void require(const QString &component, const QString &what)
{
    if (!isSafe(component))
        throw TandrelError(QStringLiteral("Invalid %1: \"%2\"").arg(what, component));
}

namespace {

QString resolved(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Not there (yet): resolve the parent and keep the last component.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QDir::cleanPath(info.absoluteFilePath());
    return QDir(parent).filePath(info.fileName());
}

} // namespace

bool isStrictlyInside(const QString &path, const QString &folder)
{
    const QString inner = resolved(path);
    QString outer = resolved(folder);
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    return inner.startsWith(outer) && inner.size() > outer.size();
}

void removeFolderInside(const QString &path, const QString &store)
{
    // The item itself is removed, never what a link at its place points to, so
    // only its parent is resolved for the containment check.
    const QFileInfo info(path);
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString item = parent.isEmpty() ? QString() : QDir(parent).filePath(info.fileName());
    QString outer = resolved(store);
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    if (item.isEmpty() || !isSafe(info.fileName()) || !item.startsWith(outer))
        throw TandrelError(QStringLiteral("Refusing to delete %1: it is not inside %2").arg(path, store));
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        if (!QFile::remove(path))
            throw FileError(path, QStringLiteral("could not remove the item"));
        return;
    }
    if (!info.exists())
        throw FileError(path, QStringLiteral("No such file or directory"));
    QDir dir(path);
    if (!dir.removeRecursively())
        throw FileError(path, QStringLiteral("could not remove the folder"));
}

} // namespace PathComponent
