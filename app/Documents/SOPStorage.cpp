#include "Documents/SOPDocBuilder.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Documents/CutShortNotice.h"
#include "Documents/DocumentDecodingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace SOPDocBuilder {
namespace {

QString sopJsonPath(const Session &session)
{
    return session.filePath(QStringLiteral("sop.json"));
}

QString sopMarkdownPath(const Session &session)
{
    return session.filePath(QStringLiteral("sop.md"));
}

void validateScreenshots(SOPDocument &document, const Session &session)
{
    for (SOPStep &step : document.steps) {
        step.originalScreenshotPath = validScreenshotPath(session, step.originalScreenshotPath);
        step.focusedScreenshotPath = validScreenshotPath(session, step.focusedScreenshotPath);
    }
}

bool hasClimbingComponent(const QString &path)
{
    const QStringList components = path.split(QLatin1Char('/'));
    return components.contains(QStringLiteral(".."));
}

// The image's header must name a format we can read and a real size. Pixels
// are not decoded: a save validates every step's two paths, and full decodes
// of hundreds of screen-sized PNGs would take seconds.
bool opensAsImage(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return false;
    if (!reader.supportsOption(QImageIOHandler::Size))
        return !reader.read().isNull();
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty();
}

} // namespace

std::optional<QString> validScreenshotPath(const Session &session, const std::optional<QString> &candidate)
{
    if (!candidate)
        return std::nullopt;
    const QString trimmed = candidate->trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // Paths can come from a browser or a hand-edited sop.json: refuse climbing
    // and NUL before the file system sees the path at all.
    if (hasClimbingComponent(trimmed) || trimmed.contains(QChar(0)))
        return std::nullopt;

    const QString root = QFileInfo(session.folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QString file = QFileInfo(session.folder + QLatin1Char('/') + trimmed).canonicalFilePath();
    if (file.isEmpty())
        return std::nullopt;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!file.startsWith(prefix))
        return std::nullopt;
    // Only regular files: a FIFO or device would block or never end the image read.
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    if (!opensAsImage(file))
        return std::nullopt;
    return file.mid(prefix.size());
}

std::optional<QString> resolvedScreenshotURL(const SOPStep &step, const Session &session)
{
    auto relative = validScreenshotPath(session, step.focusedScreenshotPath);
    if (!relative)
        relative = validScreenshotPath(session, step.originalScreenshotPath);
    if (!relative)
        return std::nullopt;
    const QString resolved = QFileInfo(session.folder + QLatin1Char('/') + *relative).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    return resolved;
}

SOPDocument save(const SOPDocument &document, const Session &session)
{
    SOPDocument copy = document;
    copy.schema = 1;
    copy.sessionID = session.id;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    validateScreenshots(copy, session);
    const QString markdown = CutShortNotice::markdown(session, renderMarkdownUnchecked(copy));
    const QByteArray encoded = TandrelJson::encodePretty(CutShortNotice::json(session, copy.toJson()));
    RecordFile::writeAtomically(sopJsonPath(session), encoded);
    RecordFile::writeText(sopMarkdownPath(session), markdown);
    return copy;
}

SOPDocument load(const Session &session)
{
    const QString path = sopJsonPath(session);
    const QByteArray bytes = RecordFile::readChecked(path);
    const auto object = TandrelJson::decodeObject(bytes);
    if (!object)
        throw DocumentDecodingError(
            QStringLiteral("The data couldn't be read because it isn't in the correct format."));
    SOPDocument document = SOPDocument::decode(*object);
    validateScreenshots(document, session);
    return document;
}

QString regenerateMarkdown(const SOPDocument &document, const Session &session)
{
    SOPDocument copy = document;
    validateScreenshots(copy, session);
    const QString markdown = CutShortNotice::markdown(session, renderMarkdownUnchecked(copy));
    const auto current = RecordFile::readUtf8(sopMarkdownPath(session));
    if (current && *current == markdown)
        return markdown;
    RecordFile::writeText(sopMarkdownPath(session), markdown);
    return markdown;
}

} // namespace SOPDocBuilder
