#pragma once

#include "Library/Event.h"
#include "Library/Session.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tandrel::test {

// Golden texts hold times of day and dates: render them in UTC with the C locale.
inline void useUtcAndCLocale()
{
    qputenv("TZ", "UTC");
    tzset();
    QLocale::setDefault(QLocale::c());
}

inline QDateTime utc(const QString &iso)
{
    QDateTime date = QDateTime::fromString(iso, Qt::ISODate);
    date.setTimeZone(QTimeZone::utc());
    return date;
}

// A session folder in a temp folder, filled by the test.
class SessionFolder
{
public:
    explicit SessionFolder(std::optional<QString> name = std::nullopt,
        const QString &id = QStringLiteral("20250301-140500-a1b2c3d4"),
        const QDateTime &createdAt = utc(QStringLiteral("2025-03-01T14:05:00Z")))
    {
        session.id = id;
        session.createdAt = createdAt;
        session.folder = m_dir.path() + QLatin1Char('/') + id;
        session.kind = SessionKind::sop;
        session.name = name;
        QDir().mkpath(session.folder);
    }

    Session session;

    QString path(const QString &relative) const { return session.folder + QLatin1Char('/') + relative; }
    QString tempRoot() const { return m_dir.path(); }

    void writeBytes(const QString &relative, const QByteArray &bytes) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
    }
    void writeText(const QString &relative, const QString &text) const
    {
        writeBytes(relative, text.toUtf8());
    }
    void writeJson(const QString &relative, const QJsonObject &object) const
    {
        writeBytes(relative, QJsonDocument(object).toJson());
    }
    void writeImage(const QString &relative, int width = 40, int height = 30) const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        ASSERT_TRUE(image.save(file, "PNG")) << file.toStdString();
    }
    void writeEvents(const QList<Event> &events) const
    {
        QByteArray bytes;
        for (const Event &event : events)
            bytes += event.encodeLine() + '\n';
        writeBytes(QStringLiteral("events.jsonl"), bytes);
    }
    QString readText(const QString &relative) const
    {
        QFile in(path(relative));
        if (!in.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing>");
        return QString::fromUtf8(in.readAll());
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(path(relative)); }

private:
    QTemporaryDir m_dir;
};

inline Event event(Event::Kind kind, double ts)
{
    Event result;
    result.kind = kind;
    result.ts = ts;
    return result;
}

inline Event click(double ts, std::optional<QString> label = std::nullopt,
    std::optional<QString> app = QStringLiteral("Firefox"),
    std::optional<QString> window = QStringLiteral("Orders"))
{
    Event result = event(Event::Kind::click, ts);
    result.app = app;
    result.window = window;
    result.x = 512;
    result.y = 300;
    result.button = 1;
    if (label) {
        Event::AXSnapshot ax;
        ax.role = QStringLiteral("push button");
        ax.label = label;
        ax.isSecure = false;
        result.ax = ax;
    }
    return result;
}

inline Event key(double ts, const QString &name, std::optional<QString> fieldLabel, bool secure = false,
    std::optional<QString> app = QStringLiteral("Firefox"),
    std::optional<QString> window = QStringLiteral("Orders"))
{
    Event result = event(Event::Kind::key, ts);
    result.app = app;
    result.window = window;
    result.key = name;
    Event::AXSnapshot ax;
    ax.role = secure ? QStringLiteral("password text") : QStringLiteral("text");
    ax.label = fieldLabel;
    ax.isSecure = secure;
    result.ax = ax;
    return result;
}

inline Event withMeta(Event event, const QMap<QString, QString> &meta)
{
    event.meta = meta;
    return event;
}

// The annotation the capture writes once a click's screenshot is saved.
inline Event clickScreenshotAnnotation(const Event &clickEvent, qint64 number)
{
    Event result = event(Event::Kind::annotation, clickEvent.ts);
    result.app = clickEvent.app;
    result.window = clickEvent.window;
    result.x = clickEvent.x;
    result.y = clickEvent.y;
    result.note = QStringLiteral("Click screenshot %1").arg(number);
    result.meta = QMap<QString, QString> {
        { QStringLiteral("clickIndex"), QString::number(number) },
        { QStringLiteral("clickScreenshot"),
            QStringLiteral("clicks/click-%1.png").arg(number, 3, 10, QLatin1Char('0')) },
        { QStringLiteral("screenWidth"), QStringLiteral("40") },
        { QStringLiteral("screenHeight"), QStringLiteral("30") },
    };
    return result;
}

inline Event webPinEvent(
    double ts, qint64 number, const QString &url = QStringLiteral("https://shop.example/cart"))
{
    Event result = event(Event::Kind::webPin, ts);
    result.app = QStringLiteral("Tandrel Browser");
    result.url = url;
    result.x = 10;
    result.y = 20;
    result.note = QStringLiteral("Web Pin: BUTTON");
    result.meta = QMap<QString, QString> {
        { QStringLiteral("pinIndex"), QString::number(number) },
        { QStringLiteral("pinScreenshot"), QStringLiteral("pins/pin-%1.png").arg(number) },
        { QStringLiteral("pinJson"), QStringLiteral("pins/pin-%1.json").arg(number) },
    };
    return result;
}

// Golden files live in tests/fixtures/Documents; TANDREL_UPDATE_GOLDEN=1 rewrites them.
inline QString goldenPath(const QString &name)
{
    return QStringLiteral(TANDREL_TEST_FIXTURES) + QStringLiteral("/Documents/") + name;
}

inline void expectGolden(const QString &actual, const QString &name)
{
    const QString file = goldenPath(name);
    if (qEnvironmentVariableIsSet("TANDREL_UPDATE_GOLDEN")) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
        return;
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "missing golden " << file.toStdString();
    EXPECT_EQ(actual.toStdString(), QString::fromUtf8(in.readAll()).toStdString())
        << "golden " << name.toStdString();
}

} // namespace tandrel::test
