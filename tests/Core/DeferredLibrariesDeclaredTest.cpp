#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// Libraries opened at their first use are not linked, so the package tools
// that read what the binaries link never see them: the package must name
// them itself, or an installed Tandrel fails at the first hash, document,
// signature check, scan or transcription. Every library the sources open is
// looked up in the package database and must be among the package's
// declared dependencies.
namespace {

QString sourceTree()
{
    return QStringLiteral(TANDREL_TEST_FIXTURES) + QStringLiteral("/../..");
}

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The names the sources open at first use, with the file that opens each.
QMap<QString, QString> librariesOpenedAtFirstUse()
{
    QMap<QString, QString> found;
    static const QRegularExpression open(QStringLiteral("LibraryOnFirstUse::open\\(\"([^\"]+)\"\\)"));
    QDirIterator walk(sourceTree() + QStringLiteral("/app"), { QStringLiteral("*.cpp") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        for (const QRegularExpressionMatch &match : open.globalMatch(readAll(file)))
            found.insert(match.captured(1), file);
    }
    return found;
}

// The package's declared dependencies, by name.
QSet<QString> declaredDependencies()
{
    QString install = readAll(sourceTree() + QStringLiteral("/cmake/TandrelInstall.cmake"));
    install.replace(QStringLiteral("\\\n"), QString());
    const QRegularExpressionMatch depends
        = QRegularExpression(QStringLiteral("set\\(CPACK_DEBIAN_PACKAGE_DEPENDS\\s*\"([^\"]*)\""))
              .match(install);
    QSet<QString> names;
    if (!depends.hasMatch())
        return names;
    for (const QString &each : depends.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.insert(each.trimmed().section(QLatin1Char(' '), 0, 0));
    return names;
}

// The installed packages holding a file of that name, as dpkg knows them.
QSet<QString> packagesHolding(const QString &library)
{
    QProcess dpkg;
    // clock: dpkg's end is the state waited for, under a deadline
    dpkg.start(QStringLiteral("dpkg"), { QStringLiteral("-S"), QStringLiteral("*/") + library });
    if (!dpkg.waitForStarted(30000))
        return {};
    if (dpkg.state() != QProcess::NotRunning && !dpkg.waitForFinished(60000))
        return {};
    QSet<QString> packages;
    for (const QString &line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QStringLiteral(": /"));
        if (colon > 0 && line.endsWith(QLatin1Char('/') + library))
            for (const QString &package : line.left(colon).split(QStringLiteral(", ")))
                packages.insert(package.section(QLatin1Char(':'), 0, 0));
    }
    return packages;
}

TEST(DeferredLibrariesDeclared, EveryLibraryOpenedAtFirstUseIsADependencyOfThePackage)
{
    const QMap<QString, QString> libraries = librariesOpenedAtFirstUse();
    // The walk found the openers (hashing, Markdown, signatures, archives, speech).
    ASSERT_GE(libraries.size(), 5);
    const QSet<QString> declared = declaredDependencies();
    ASSERT_FALSE(declared.isEmpty());
    for (auto each = libraries.cbegin(); each != libraries.cend(); ++each) {
        const QSet<QString> packages = packagesHolding(each.key());
        EXPECT_FALSE(packages.isEmpty()) << each.key().toStdString() << " is in no installed package";
        EXPECT_TRUE(packages.intersects(declared))
            << each.key().toStdString() << " (opened in " << each.value().toStdString() << ", package "
            << QStringList(packages.values()).join(QStringLiteral(", ")).toStdString()
            << ") is not among the package's dependencies";
    }
}

} // namespace
