#include "Documents/ProcessDocBuilder.h"

#include "Documents/CutShortNotice.h"
#include "Documents/DocumentText.h"
#include "Documents/EventMeta.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <limits>

namespace ProcessDocBuilder {
namespace {

const QString audioOnlyNote = QStringLiteral("(audio only - no transcript)");

QString timeOf(double ts)
{
    const auto msecs = static_cast<qint64>(std::floor(ts * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// Every value of the event log came from another program, a page or the
// capture itself: the draft shows it as text, never as Markdown.
QString inert(const QString &text)
{
    return DocumentText::inertMarkdown(text);
}

QString inertOr(const std::optional<QString> &text, const QString &fallback)
{
    return text ? inert(*text) : fallback;
}

// A voice note's text, or the capture's own marker for a note without one.
QString voiceNoteText(const Event &event)
{
    return event.note == audioOnlyNote ? audioOnlyNote : inertOr(event.note, QString());
}

QString contextOf(const std::optional<QString> &app, const std::optional<QString> &window)
{
    QStringList parts;
    if (app)
        parts.append(inert(*app));
    if (window)
        parts.append(inert(*window));
    const QString joined = parts.join(QStringLiteral(" \u2014 "));
    return joined.isEmpty() ? QStringLiteral("?") : joined;
}

// Toward zero, and defined for coordinates no screen has.
qint64 wholeCoordinate(const std::optional<double> &value)
{
    if (!value || std::isnan(*value))
        return 0;
    constexpr double limit = 9.0e18;
    return static_cast<qint64>(std::clamp(std::trunc(*value), -limit, limit));
}

QString clickTarget(const Event &event)
{
    if (event.ax && event.ax->label)
        return QStringLiteral("\"") + inert(*event.ax->label) + QStringLiteral("\"");
    return QStringLiteral("(%1, %2)").arg(wholeCoordinate(event.x)).arg(wholeCoordinate(event.y));
}

QString metaOr(const Event &event, const QString &key, const QString &fallback)
{
    return inertOr(EventMeta::text(event, key), fallback);
}

QString lineText(const Event &event)
{
    switch (event.kind) {
    case Event::Kind::start:
        return QStringLiteral("\u25B6\uFE0E recording started");
    case Event::Kind::stop:
        return QStringLiteral("\u25A0 recording stopped");
    case Event::Kind::click:
        return QStringLiteral("click ") + clickTarget(event) + QStringLiteral(" in ")
            + contextOf(event.app, event.window);
    case Event::Kind::appSwitch:
        return QStringLiteral("\u2192 switched to **") + inertOr(event.app, QStringLiteral("?"))
            + QStringLiteral("**");
    case Event::Kind::urlChange:
        return QStringLiteral("URL \u2192 ") + inertOr(event.url, QStringLiteral("?"));
    case Event::Kind::annotation:
        return QStringLiteral("\U0001F4DD ") + inertOr(event.note, QString());
    case Event::Kind::voiceNote:
        return QStringLiteral("\U0001F3A4 ") + voiceNoteText(event);
    case Event::Kind::paused:
        return QStringLiteral("\u23F8\uFE0E paused");
    case Event::Kind::resumed:
        return QStringLiteral("\u25B6\uFE0E resumed");
    case Event::Kind::webPin:
        return QStringLiteral("\U0001F4CD web pin: ")
            + metaOr(event, QStringLiteral("tagName"), QStringLiteral("element"));
    case Event::Kind::webConsole:
        return QStringLiteral("\U0001F4AC browser console: ")
            + inert(DocumentText::leadingCharacters(
                EventMeta::text(event, QStringLiteral("text")).value_or(QString()), 60));
    case Event::Kind::webNav:
        return QStringLiteral("\U0001F310 web navigation: ") + inertOr(event.url, QStringLiteral("?"));
    case Event::Kind::webPerf:
        return QStringLiteral("\u26A1\uFE0F perf metric: ")
            + metaOr(event, QStringLiteral("text"), QStringLiteral("metrics"));
    case Event::Kind::webNetFail: {
        const auto text = EventMeta::text(event, QStringLiteral("text"));
        return QStringLiteral("\u26A0\uFE0F network failure: ")
            + (text ? inert(*text) : inertOr(event.url, QStringLiteral("unknown")));
    }
    case Event::Kind::key:
        break;
    }
    return QString();
}

QStringList uniqueValues(const QList<Event> &events, std::optional<QString> Event::*field)
{
    QStringList values;
    QSet<QString> seen;
    for (const Event &event : events) {
        const std::optional<QString> &value = event.*field;
        if (value && !seen.contains(*value)) {
            seen.insert(*value);
            values.append(*value);
        }
    }
    return values;
}

} // namespace

QList<Event> readEvents(const QString &path)
{
    return ::readEvents(path);
}

QString formatDuration(double seconds)
{
    constexpr double limit = 9.0e18;
    const qint64 total
        = std::isnan(seconds) ? 0 : static_cast<qint64>(std::clamp(std::trunc(seconds), -limit, limit));
    if (total < 60)
        return QStringLiteral("%1s").arg(total);
    if (total < 3600)
        return QStringLiteral("%1m %2s").arg(total / 60).arg(total % 60);
    return QStringLiteral("%1h %2m %3s").arg(total / 3600).arg((total % 3600) / 60).arg(total % 60);
}

QStringList collapse(const QList<Event> &events)
{
    QStringList lines;
    qint64 count = 0;
    std::optional<QString> runApp;
    std::optional<QString> runWindow;
    std::optional<double> runStart;
    bool redacted = false;

    const auto flushKeyRun = [&] {
        if (count >= 1) {
            QString line = QStringLiteral("`") + (runStart ? timeOf(*runStart) : QString())
                + QStringLiteral("` typed ") + QString::number(count) + QStringLiteral(" key")
                + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" in ")
                + contextOf(runApp, runWindow);
            if (redacted)
                line += QStringLiteral(" [contains redacted input]");
            lines.append(line);
        }
        count = 0;
        runApp.reset();
        runWindow.reset();
        runStart.reset();
        redacted = false;
    };

    for (const Event &event : events) {
        if (event.kind == Event::Kind::key) {
            if (event.app == runApp && event.window == runWindow) {
                ++count;
            } else {
                flushKeyRun();
                count = 1;
                runApp = event.app;
                runWindow = event.window;
                runStart = event.ts;
            }
            if (event.key == QStringLiteral("[REDACTED]"))
                redacted = true;
            continue;
        }
        if (event.kind != Event::Kind::start)
            flushKeyRun();
        lines.append(QStringLiteral("`") + timeOf(event.ts) + QStringLiteral("` ") + lineText(event));
    }
    flushKeyRun();
    return lines;
}

QStringList screenshotFiles(const Session &session)
{
    QDir folder(session.filePath(QStringLiteral("video/screenshots")));
    QStringList names = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList stills;
    for (const QString &name : names) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (!name.startsWith(QLatin1Char('.'))
            && (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")))
            stills.append(name);
    }
    std::sort(stills.begin(), stills.end());
    return stills;
}

QString render(const QList<Event> &events, const Session &session)
{
    QString md;
    md += QStringLiteral("# Process draft \u2014 ") + session.id + QStringLiteral("\n\n");
    md += QStringLiteral("_Generated by Tandrel from events.jsonl. The interview should turn this into prose "
                         "and fill in the gaps._\n\n");
    if (!events.isEmpty()) {
        const Event &first = events.first();
        const Event &last = events.last();
        md += QStringLiteral("**Started:** ") + timeOf(first.ts) + QStringLiteral("  \n");
        md += QStringLiteral("**Stopped:** ") + timeOf(last.ts) + QStringLiteral("  \n");
        md += QStringLiteral("**Duration:** ") + formatDuration(last.ts - first.ts)
            + QStringLiteral("  \n\n");
    }
    if (const auto video = session.existingWalkthroughVideoFile()) {
        md += QStringLiteral("## Walkthrough recording\n\n");
        md += QStringLiteral("- Video: ")
            + DocumentText::inertMarkdown(QStringLiteral("video/") + QFileInfo(*video).fileName(),
                DocumentText::MarkdownPlace::codeSpan)
            + QStringLiteral("\n\n");
        const QStringList stills = screenshotFiles(session);
        if (!stills.isEmpty()) {
            md += QStringLiteral("## Walkthrough screenshots\n\n");
            for (const QString &still : stills)
                md += QStringLiteral("- ")
                    + DocumentText::inertMarkdown(
                        QStringLiteral("video/screenshots/") + still, DocumentText::MarkdownPlace::codeSpan)
                    + QStringLiteral("\n");
            md += QStringLiteral("\n");
        }
    }
    const QStringList apps = uniqueValues(events, &Event::app);
    if (!apps.isEmpty()) {
        md += QStringLiteral("## Apps used\n\n");
        for (const QString &app : apps)
            md += QStringLiteral("- ") + inert(app) + QStringLiteral("\n");
        md += QStringLiteral("\n");
    }
    const QStringList urls = uniqueValues(events, &Event::url);
    if (!urls.isEmpty()) {
        md += QStringLiteral("## URLs touched\n\n");
        for (const QString &url : urls)
            md += QStringLiteral("- ") + inert(url) + QStringLiteral("\n");
        md += QStringLiteral("\n");
    }

    QString annotations;
    QString voiceNotes;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::annotation) {
            annotations += QStringLiteral("- _") + timeOf(event.ts) + QStringLiteral("_: ")
                + inertOr(event.note, QString()) + QStringLiteral("\n");
        } else if (event.kind == Event::Kind::voiceNote) {
            const QString audio = EventMeta::text(event, QStringLiteral("audioFile")).value_or(QString());
            voiceNotes
                += QStringLiteral("- **") + timeOf(event.ts) + QStringLiteral("**: ") + voiceNoteText(event);
            if (!audio.isEmpty())
                voiceNotes += QStringLiteral("  _(audio: ") + inert(audio) + QStringLiteral(")_");
            voiceNotes += QStringLiteral("\n");
            const auto status = EventMeta::text(event, QStringLiteral("transcriptionStatus"));
            if (event.note == audioOnlyNote && status)
                voiceNotes
                    += QStringLiteral("  - Transcription status: ") + inert(*status) + QStringLiteral("\n");
        }
    }
    if (!annotations.isEmpty())
        md += QStringLiteral("## User annotations\n\n") + annotations + QStringLiteral("\n");
    if (!voiceNotes.isEmpty())
        md += QStringLiteral("## Voice notes\n\n") + voiceNotes + QStringLiteral("\n");

    md += QStringLiteral("## Timeline\n\n");
    for (const QString &line : collapse(events))
        md += QStringLiteral("- ") + line + QStringLiteral("\n");
    md += QStringLiteral("\n");
    md += QStringLiteral("---\n\n");
    md += QStringLiteral("## Interview prompts\n\n");
    md += QStringLiteral("When you're ready, tell Claude:\n\n");
    md += QStringLiteral("1. What triggers this process?\n");
    md += QStringLiteral("2. What varies between runs?\n");
    md += QStringLiteral("3. What does success look like?\n");
    md += QStringLiteral("4. Who else does this, and how often?\n");
    md += QStringLiteral("5. Which steps are safe to automate vs. should stay manual?\n\n");
    md += QStringLiteral("Then ask Claude to write the SKILL.md to `./out/SKILL.md`.\n");
    return CutShortNotice::markdown(session, md);
}

QString build(const Session &session)
{
    return render(ProcessDocBuilder::readEvents(session.eventsPath()), session);
}

} // namespace ProcessDocBuilder
