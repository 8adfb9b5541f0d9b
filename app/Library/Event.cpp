#include "Library/Event.h"

#include "Core/RecordFields.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Core/TandrelLog.h"

#include <QJsonDocument>

#include <array>
#include <charconv>

namespace {

struct KindName
{
    Event::Kind kind;
    const char *raw;
};

constexpr std::array<KindName, 15> kindNames{{
    {Event::Kind::start, "start"},
    {Event::Kind::stop, "stop"},
    {Event::Kind::click, "click"},
    {Event::Kind::key, "key"},
    {Event::Kind::appSwitch, "app_switch"},
    {Event::Kind::urlChange, "url_change"},
    {Event::Kind::annotation, "annotation"},
    {Event::Kind::voiceNote, "voice_note"},
    {Event::Kind::paused, "paused"},
    {Event::Kind::resumed, "resumed"},
    {Event::Kind::webPin, "web_pin"},
    {Event::Kind::webConsole, "web_console"},
    {Event::Kind::webNav, "web_nav"},
    {Event::Kind::webPerf, "web_perf"},
    {Event::Kind::webNetFail, "web_net_fail"},
}};

const char *rawName(Event::Kind kind)
{
    for (const auto &entry : kindNames) {
        if (entry.kind == kind)
            return entry.raw;
    }
    return "annotation";
}

void appendKey(QByteArray &out, bool &first, const char *key)
{
    if (!first)
        out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
}

void appendOptionalString(QByteArray &out, bool &first, const char *key, const std::optional<QString> &value)
{
    if (!value)
        return;
    appendKey(out, first, key);
    TandrelJson::appendString(out, *value);
}

void appendOptionalNumber(QByteArray &out, bool &first, const char *key, const std::optional<double> &value)
{
    if (!value)
        return;
    appendKey(out, first, key);
    TandrelJson::appendNumber(out, *value);
}

} // namespace

QString Event::rawValue(Kind kind)
{
    return QString::fromLatin1(rawName(kind));
}

std::optional<Event::Kind> Event::kindFromRawValue(const QString &raw)
{
    for (const auto &entry : kindNames) {
        if (raw == QLatin1String(entry.raw))
            return entry.kind;
    }
    return std::nullopt;
}

QJsonObject Event::AXSnapshot::toJson() const
{
    QJsonObject object;
    if (role)
        object.insert(QStringLiteral("role"), *role);
    if (label)
        object.insert(QStringLiteral("label"), *label);
    if (isSecure)
        object.insert(QStringLiteral("isSecure"), *isSecure);
    return object;
}

std::optional<Event::AXSnapshot> Event::AXSnapshot::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    AXSnapshot snapshot;
    if (!readOptionalString(object, QStringLiteral("role"), snapshot.role)
        || !readOptionalString(object, QStringLiteral("label"), snapshot.label)
        || !readOptionalBool(object, QStringLiteral("isSecure"), snapshot.isSecure))
        return std::nullopt;
    return snapshot;
}

QJsonObject Event::toJson() const
{
    QJsonObject object{{QStringLiteral("ts"), ts}, {QStringLiteral("kind"), rawValue(kind)}};
    const auto putText = [&](const char *name, const std::optional<QString> &value) {
        if (value)
            object.insert(QLatin1String(name), *value);
    };
    putText("app", app);
    putText("window", window);
    putText("url", url);
    if (x)
        object.insert(QStringLiteral("x"), *x);
    if (y)
        object.insert(QStringLiteral("y"), *y);
    if (button)
        object.insert(QStringLiteral("button"), *button);
    putText("key", key);
    putText("text", text);
    if (ax)
        object.insert(QStringLiteral("ax"), ax->toJson());
    putText("note", note);
    if (meta) {
        QJsonObject metaObject;
        for (auto it = meta->constBegin(); it != meta->constEnd(); ++it)
            metaObject.insert(it.key(), it.value());
        object.insert(QStringLiteral("meta"), metaObject);
    }
    return object;
}

QByteArray Event::encodeLine() const
{
    QByteArray out;
    out.reserve(256);
    appendLine(out);
    return out;
}

void Event::appendLine(QByteArray &out) const
{
    // Written by hand rather than through QJsonObject: this runs for every
    // logged input. Keys in ascending order: app ax button key kind meta note
    // text ts url window x y.
    const qsizetype start = out.size();
    try {
        appendLineUnchecked(out);
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

void Event::appendLineUnchecked(QByteArray &out) const
{
    out += '{';
    bool first = true;
    appendOptionalString(out, first, "app", app);
    if (ax) {
        appendKey(out, first, "ax");
        out += '{';
        bool innerFirst = true;
        if (ax->isSecure) {
            appendKey(out, innerFirst, "isSecure");
            out += *ax->isSecure ? "true" : "false";
        }
        appendOptionalString(out, innerFirst, "label", ax->label);
        appendOptionalString(out, innerFirst, "role", ax->role);
        out += '}';
    }
    if (button) {
        appendKey(out, first, "button");
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, *button);
        out.append(digits, result.ptr - digits);
    }
    appendOptionalString(out, first, "key", key);
    appendKey(out, first, "kind");
    out += '"';
    out += rawName(kind);
    out += '"';
    if (meta) {
        appendKey(out, first, "meta");
        out += '{';
        bool innerFirst = true;
        for (auto it = meta->constBegin(); it != meta->constEnd(); ++it) {
            if (!innerFirst)
                out += ',';
            innerFirst = false;
            TandrelJson::appendString(out, it.key());
            out += ':';
            TandrelJson::appendString(out, it.value());
        }
        out += '}';
    }
    appendOptionalString(out, first, "note", note);
    appendOptionalString(out, first, "text", text);
    appendKey(out, first, "ts");
    TandrelJson::appendNumber(out, ts);
    appendOptionalString(out, first, "url", url);
    appendOptionalString(out, first, "window", window);
    appendOptionalNumber(out, first, "x", x);
    appendOptionalNumber(out, first, "y", y);
    out += '}';
}

std::optional<Event> Event::fromJson(const QJsonObject &object)
{
    using namespace RecordFields;
    Event event;
    QString kindText;
    if (!readDouble(object, QStringLiteral("ts"), event.ts) || !readString(object, QStringLiteral("kind"), kindText))
        return std::nullopt;
    const auto kind = kindFromRawValue(kindText);
    if (!kind)
        return std::nullopt;
    event.kind = *kind;
    if (!readOptionalString(object, QStringLiteral("app"), event.app)
        || !readOptionalString(object, QStringLiteral("window"), event.window)
        || !readOptionalString(object, QStringLiteral("url"), event.url)
        || !readOptionalDouble(object, QStringLiteral("x"), event.x)
        || !readOptionalDouble(object, QStringLiteral("y"), event.y)
        || !readOptionalInteger(object, QStringLiteral("button"), event.button)
        || !readOptionalString(object, QStringLiteral("key"), event.key)
        || !readOptionalString(object, QStringLiteral("text"), event.text)
        || !readOptionalString(object, QStringLiteral("note"), event.note))
        return std::nullopt;

    const QJsonValue axValue = object.value(QStringLiteral("ax"));
    if (axValue.isObject()) {
        event.ax = AXSnapshot::fromJson(axValue.toObject());
        if (!event.ax)
            return std::nullopt;
    } else if (!axValue.isUndefined() && !axValue.isNull()) {
        return std::nullopt;
    }

    const QJsonValue metaValue = object.value(QStringLiteral("meta"));
    if (metaValue.isObject()) {
        const QJsonObject metaObject = metaValue.toObject();
        QMap<QString, QString> values;
        for (auto it = metaObject.constBegin(); it != metaObject.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            values.insert(it.key(), it.value().toString());
        }
        event.meta = std::move(values);
    } else if (!metaValue.isUndefined() && !metaValue.isNull()) {
        return std::nullopt;
    }
    return event;
}

namespace {

std::optional<Event> decodeLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return Event::fromJson(document.object());
}

} // namespace

QList<Event> readEvents(const QString &path)
{
    QList<Event> events;
    const auto bytes = RecordFile::read(path, RecordFile::largestEventLogBytes);
    if (!bytes)
        return events;

    // Every line is written with its line feed, so a last piece without one
    // that does not decode was cut by a crash mid-write, possibly inside a
    // character: dropping only that tail keeps every whole line before it.
    const QByteArrayView all(*bytes);
    const qsizetype tailStart = all.lastIndexOf('\n') + 1;
    const QByteArrayView tail = all.sliced(tailStart);
    const bool tornTail = !tail.isEmpty() && (!tail.isValidUtf8() || !decodeLine(tail));
    const QByteArrayView whole = tornTail ? all.first(tailStart) : all;
    if (!whole.isValidUtf8())
        return events;
    if (tornTail)
        TandrelLog::line(QStringLiteral("dropped the unfinished last line of ") + path);

    qsizetype lineStart = 0;
    while (lineStart < whole.size()) {
        qsizetype lineEnd = whole.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = whole.size();
        if (lineEnd > lineStart) {
            if (auto event = decodeLine(whole.sliced(lineStart, lineEnd - lineStart)))
                events.append(std::move(*event));
        }
        lineStart = lineEnd + 1;
    }
    return events;
}
