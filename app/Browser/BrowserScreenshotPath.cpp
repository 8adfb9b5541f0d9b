#include "Browser/BrowserScreenshotPath.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace BrowserScreenshotPath {

std::optional<QString> admitted(const QString &sessionFolder, const QString &candidate)
{
    if (candidate.isEmpty() || sessionFolder.isEmpty())
        return std::nullopt;
    for (const QChar c : candidate) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return std::nullopt;
    }
    const QStringList parts = candidate.split(QLatin1Char('/'));
    if (parts.size() < 2
        || (parts.first() != QLatin1String("browser") && parts.first() != QLatin1String("pins")))
        return std::nullopt;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    }
    // lstat at every step: a link anywhere, also a folder link, is refused.
    QString path = sessionFolder;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts.at(i);
        struct stat info
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        const bool last = i == parts.size() - 1;
        if (last ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
            return std::nullopt;
    }
    return candidate;
}

} // namespace BrowserScreenshotPath
