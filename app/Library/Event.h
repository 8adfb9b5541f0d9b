#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One line of a session's events.jsonl.
struct Event
{
    enum class Kind {
        start,
        stop,
        click,
        key,
        appSwitch,
        urlChange,
        annotation,
        voiceNote,
        paused,
        resumed,
        webPin,
        webConsole,
        webNav,
        webPerf,
        webNetFail,
    };

    // The focused element at a click or key press.
    struct AXSnapshot
    {
        std::optional<QString> role;
        std::optional<QString> label;
        std::optional<bool> isSecure;

        bool operator==(const AXSnapshot &other) const = default;
        QJsonObject toJson() const;
        static std::optional<AXSnapshot> fromJson(const QJsonObject &object);
    };

    // Seconds since 1970-01-01 00:00 UTC, with fraction.
    double ts = 0;
    Kind kind = Kind::annotation;
    std::optional<QString> app;
    std::optional<QString> window;
    std::optional<QString> url;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<qint64> button;
    std::optional<QString> key;
    std::optional<QString> text;
    std::optional<AXSnapshot> ax;
    std::optional<QString> note;
    std::optional<QMap<QString, QString>> meta;

    bool operator==(const Event &other) const = default;

    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString &raw);

    QJsonObject toJson() const;
    // The log's compact line without its line feed: keys sorted, slashes
    // unescaped, absent fields left out. Raises JsonEncodingError for a
    // non-finite ts, x or y.
    QByteArray encodeLine() const;
    // The same line appended to out; on failure out is left as it was.
    void appendLine(QByteArray &out) const;
    // Strict: ts (number) and kind (a known raw value) required, null counts as
    // absent, a present field of the wrong type fails the record.
    static std::optional<Event> fromJson(const QJsonObject &object);

private:
    void appendLineUnchecked(QByteArray &out) const;
};

// Every decodable line of the log at path, in file order. A missing, unreadable
// or non-UTF-8 file gives an empty list; undecodable lines are skipped. A last
// line cut short by a crash is dropped with a log line, even when the cut split
// a character, and the lines before it are kept. Never raises.
QList<Event> readEvents(const QString &path);
