#include "Browser/BrowserEventStore.h"

#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/BrowserScreenshotPath.h"
#include "Core/AppendOnlyFile.h"
#include "Core/RecordFile.h"
#include "Core/TandrelError.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <array>
#include <cmath>
#include <mutex>

namespace {

constexpr int kCappedLogLines = 200;

// One lock per session folder, striped so the table stays small and fixed.
std::recursive_mutex &sessionLock(const QString &folder)
{
    static std::array<std::recursive_mutex, 64> stripes;
    return stripes[qHash(QDir::cleanPath(folder)) % stripes.size()];
}

} // namespace

BrowserEventStore::BrowserEventStore(QString sessionFolder) : m_sessionFolder(std::move(sessionFolder)) { }

QString BrowserEventStore::browserFolder() const
{
    return path(QStringLiteral("browser"));
}

QString BrowserEventStore::path(const QString &relative) const
{
    return QDir(m_sessionFolder).filePath(relative);
}

QString BrowserEventStore::pinFileName(qint64 index, const QString &extension)
{
    return QString::asprintf("pin-%03lld.", static_cast<long long>(index)) + extension;
}

void BrowserEventStore::writeMode(BrowserMode mode) const
{
    std::lock_guard lock(sessionLock(m_sessionFolder));
    RecordFile::makeFolder(browserFolder());
    RecordFile::writeText(path(QStringLiteral("browser/mode.txt")), BrowserModes::rawValue(mode));
}

BrowserMode BrowserEventStore::readMode() const
{
    const auto bytes = RecordFile::read(path(QStringLiteral("browser/mode.txt")));
    if (!bytes)
        return BrowserMode::developer;
    return BrowserModes::fromRawValue(QString::fromUtf8(*bytes).trimmed()).value_or(BrowserMode::developer);
}

std::optional<QByteArray> BrowserEventStore::decodeDataURL(const std::optional<QString> &dataURL)
{
    if (!dataURL || !dataURL->startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = dataURL->indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    // One narrow copy of the base64 text, decoded in place: a screenshot may be
    // many megabytes and every extra copy counts.
    QByteArray payload = QStringView(*dataURL).mid(comma + 1).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(std::move(payload), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

std::optional<QString> BrowserEventStore::writePinScreenshot(qint64 index,
                                                             const std::optional<QString> &dataURL) const
{
    const auto image = decodeDataURL(dataURL);
    if (!image)
        return std::nullopt;
    return writePinImage(index, *image);
}

QString BrowserEventStore::writePinImage(qint64 index, const QByteArray &image) const
{
    std::lock_guard lock(sessionLock(m_sessionFolder));
    RecordFile::makeFolder(path(QStringLiteral("browser/pins")));
    const QString relative = QStringLiteral("browser/pins/") + pinFileName(index, QStringLiteral("png"));
    RecordFile::writeAtomically(path(relative), image);
    return relative;
}

QString BrowserEventStore::writePin(const BrowserPin &pin) const
{
    const QString relative = QStringLiteral("browser/pins/") + pinFileName(pin.index, QStringLiteral("json"));
    return writeScrubbedPin(BrowserArtifactRedactor::sanitize(pin, relative));
}

QString BrowserEventStore::writeScrubbedPin(const BrowserPin &scrubbed) const
{
    std::lock_guard lock(sessionLock(m_sessionFolder));
    RecordFile::makeFolder(path(QStringLiteral("browser/pins")));
    const QString relative = QStringLiteral("browser/pins/") + pinFileName(scrubbed.index, QStringLiteral("json"));
    BrowserPin record = scrubbed;
    record.jsonPath = relative;
    RecordFile::writeJson(path(relative), record.toJson());
    const QJsonObject line { { QStringLiteral("kind"), QStringLiteral("pin") },
                             { QStringLiteral("path"), relative } };
    appendLine(QStringLiteral("browser/events.jsonl"), TandrelJson::encodeLine(line));
    return path(relative);
}

BrowserPin BrowserEventStore::storePin(BrowserPin pin, const std::optional<QString> &screenshotDataURL) const
{
    // Decoding and scrubbing happen before the session's lock: other frames of
    // the session and the capture's drain never wait behind a large pin's text.
    const std::optional<QByteArray> image = decodeDataURL(screenshotDataURL);
    BrowserPin scrubbed = BrowserArtifactRedactor::sanitize(pin, QString());

    std::lock_guard lock(sessionLock(m_sessionFolder));
    const auto taken = [this](qint64 index) {
        return QFileInfo::exists(path(QStringLiteral("browser/pins/") + pinFileName(index, QStringLiteral("json"))))
            || QFileInfo::exists(path(QStringLiteral("browser/pins/") + pinFileName(index, QStringLiteral("png"))));
    };
    const qint64 requested = pin.index;
    while (taken(pin.index) && pin.index < std::numeric_limits<qint64>::max())
        ++pin.index;
    if (pin.index != requested)
        pin.extensionIndex = requested;
    scrubbed.index = pin.index;
    scrubbed.extensionIndex = pin.extensionIndex;
    bool wroteImage = false;
    if (image) {
        try {
            pin.screenshotPath = writePinImage(pin.index, *image);
            wroteImage = true;
        } catch (const TandrelError &) {
            // A lost screenshot does not lose the pin: its record is still written.
        }
    }
    if (!wroteImage && pin.screenshotPath) {
        // A path the client names goes into documents an agent opens: only a
        // screenshot Tandrel wrote into this session may stand there.
        const auto kept = BrowserScreenshotPath::admitted(m_sessionFolder, *pin.screenshotPath);
        if (!kept)
            TandrelLog::line(QStringLiteral("browser pin %1: screenshot path dropped, not a screenshot of this "
                                            "session")
                                 .arg(pin.index));
        pin.screenshotPath = kept;
    }
    scrubbed.screenshotPath = pin.screenshotPath;
    writeScrubbedPin(scrubbed);
    return pin;
}

void BrowserEventStore::writeConsoleEvent(const BrowserConsoleEvent &event) const
{
    BrowserConsoleEvent scrubbed = event;
    // JSON has no infinity: such a time would be written as null and the line
    // lost on reading. The time it was stored stands in.
    if (!std::isfinite(scrubbed.timestamp))
        scrubbed.timestamp = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    scrubbed.level = *BrowserArtifactRedactor::sanitizeText(event.level, 40);
    scrubbed.text = *BrowserArtifactRedactor::sanitizeText(event.text, 4000);
    scrubbed.source = BrowserArtifactRedactor::sanitizeURL(event.source);
    scrubbed.stack = BrowserArtifactRedactor::sanitizeText(event.stack, 8000);
    std::lock_guard lock(sessionLock(m_sessionFolder));
    appendCapped(QStringLiteral("browser/console.jsonl"), TandrelJson::encodeLine(scrubbed.toJson()));
}

void BrowserEventStore::writeNetworkFailure(const BrowserNetworkFailure &failure) const
{
    BrowserNetworkFailure scrubbed = failure;
    scrubbed.method = *BrowserArtifactRedactor::sanitizeText(failure.method, 16);
    scrubbed.url = BrowserArtifactRedactor::sanitizeURL(failure.url);
    scrubbed.resourceType = BrowserArtifactRedactor::sanitizeText(failure.resourceType, 80);
    scrubbed.failureReason = BrowserArtifactRedactor::sanitizeText(failure.failureReason, 1000);
    std::lock_guard lock(sessionLock(m_sessionFolder));
    appendCapped(
        QStringLiteral("browser/network-failures.jsonl"), TandrelJson::encodeLine(scrubbed.toJson()));
}

QString BrowserEventStore::safeViewportLabel(const QString &label)
{
    const QString lowered = label.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    QString safe;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, lowered);
    int start = 0;
    while (finder.toNextBoundary() >= 0) {
        const int end = finder.position();
        const QString cluster = lowered.mid(start, end - start);
        start = end;
        const char32_t first = cluster.toUcs4().value(0);
        if (QChar::isLetter(first) || QChar::isNumber(first) || first == U'-' || first == U'_')
            safe += cluster;
    }
    return safe.isEmpty() ? QStringLiteral("viewport") : safe;
}

std::optional<QString> BrowserEventStore::writeViewportScreenshot(const QString &label,
                                                                  const std::optional<QString> &dataURL,
                                                                  qint64 index) const
{
    const auto image = decodeDataURL(dataURL);
    if (!image)
        return std::nullopt;
    std::lock_guard lock(sessionLock(m_sessionFolder));
    RecordFile::makeFolder(path(QStringLiteral("browser/viewport")));
    const QString name = safeViewportLabel(label) + QString::asprintf("-%03lld.png", static_cast<long long>(index));
    const QString relative = QStringLiteral("browser/viewport/") + name;
    RecordFile::writeAtomically(path(relative), *image);
    return relative;
}

std::vector<QByteArray> BrowserEventStore::existingLines(const QString &absolutePath) const
{
    if (!QFileInfo::exists(absolutePath))
        return {};
    // A log that exists but cannot be read (or is too large to) must not be
    // replaced as if it were empty.
    const QByteArray bytes = RecordFile::readChecked(absolutePath, RecordFile::largestEventLogBytes);
    if (!bytes.isValidUtf8())
        throw FileError(absolutePath, QStringLiteral("the log is not valid UTF-8; it was left unchanged"));
    std::vector<QByteArray> lines;
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.isEmpty())
            lines.push_back(line);
    }
    return lines;
}

void BrowserEventStore::appendCapped(const QString &relative, const QByteArray &line) const
{
    const QString absolute = path(relative);
    RecordFile::makeFolder(QFileInfo(absolute).absolutePath());
    std::vector<QByteArray> lines = existingLines(absolute);
    lines.push_back(line);
    if (lines.size() > static_cast<std::size_t>(kCappedLogLines))
        lines.erase(lines.begin(), lines.end() - kCappedLogLines);
    QByteArray joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    RecordFile::writeAtomically(absolute, joined);
}

void BrowserEventStore::appendLine(const QString &relative, const QByteArray &line) const
{
    const QString absolute = path(relative);
    RecordFile::makeFolder(QFileInfo(absolute).absolutePath());
    AppendOnlyFile log(absolute);
    // Lines are separated by one line feed, none after the last; a line torn
    // by a crash stays a line of its own, which readers skip.
    QByteArray bytes;
    bytes.reserve(line.size() + 1);
    if (!log.endsAtLineStart())
        bytes += '\n';
    bytes += line;
    log.append(bytes);
}

std::vector<BrowserPin> BrowserEventStore::listPins() const
{
    QDir folder(path(QStringLiteral("browser/pins")));
    QStringList names = folder.entryList(QDir::Files, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) {
                                   return QFileInfo(name).suffix().toLower() != QLatin1String("json");
                               }),
                names.end());
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    std::vector<BrowserPin> pins;
    for (const QString &name : names) {
        const auto bytes = RecordFile::read(folder.filePath(name));
        const auto object = bytes ? TandrelJson::decodeObject(*bytes) : std::nullopt;
        const auto pin = object ? BrowserPin::fromJson(*object) : std::nullopt;
        if (!pin) {
            TandrelLog::line(QStringLiteral("skipped unreadable browser pin ") + folder.filePath(name));
            continue;
        }
        pins.push_back(*pin);
    }
    return pins;
}

namespace {
// `undated` gives a line that lacks a numeric "timestamp" one, or leaves it out.
template <typename Record>
std::vector<Record> readJsonLines(const QString &absolutePath, const std::optional<double> &undated = std::nullopt)
{
    std::vector<Record> records;
    const auto bytes = RecordFile::read(absolutePath, RecordFile::largestEventLogBytes);
    if (!bytes)
        return records;
    for (const QByteArray &line : bytes->split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        auto object = TandrelJson::decodeObject(line);
        if (object && undated && !object->value(QStringLiteral("timestamp")).isDouble())
            object->insert(QStringLiteral("timestamp"), *undated);
        if (const auto record = object ? Record::fromJson(*object) : std::nullopt)
            records.push_back(*record);
    }
    return records;
}
} // namespace

std::vector<BrowserConsoleEvent> BrowserEventStore::listConsoleEvents() const
{
    // A message without its time is still evidence: it is kept, dated by
    // when the log was last written, rather than dropped (which would also
    // shift the positions the reviewer's exclusions refer to).
    const QString log = path(QStringLiteral("browser/console.jsonl"));
    const QDateTime written = QFileInfo(log).lastModified();
    return readJsonLines<BrowserConsoleEvent>(
        log, written.isValid() ? written.toMSecsSinceEpoch() / 1000.0 : 0.0);
}

std::vector<BrowserNetworkFailure> BrowserEventStore::listNetworkFailures() const
{
    return readJsonLines<BrowserNetworkFailure>(path(QStringLiteral("browser/network-failures.jsonl")));
}
