#include "Web/WebReportScrubber.h"

#include "Browser/BrowserArtifactRedactor.h"

#include <QHash>
#include <QJsonArray>

namespace WebReportScrubber {

namespace {

constexpr int kDefaultCap = 4000;

// The evidence records' caps, by the key a page report uses for that field.
int capFor(const QString &key)
{
    static const QHash<QString, int> caps {
        { QStringLiteral("title"), 500 },
        { QStringLiteral("tagName"), 100 },
        { QStringLiteral("selector"), 1000 },
        { QStringLiteral("role"), 100 },
        { QStringLiteral("ariaName"), 500 },
        { QStringLiteral("colorScheme"), 40 },
        { QStringLiteral("outerHTML"), 40000 },
        { QStringLiteral("visibleText"), 8000 },
        { QStringLiteral("level"), 40 },
        { QStringLiteral("text"), 4000 },
        { QStringLiteral("stack"), 8000 },
        { QStringLiteral("method"), 16 },
        { QStringLiteral("resourceType"), 80 },
        { QStringLiteral("failureReason"), 1000 },
    };
    return caps.value(key, kDefaultCap);
}

bool isAddressKey(const QString &key)
{
    return key == QLatin1String("url") || key == QLatin1String("source") || key == QLatin1String("href")
        || key == QLatin1String("src");
}

QJsonValue scrubValue(const QString &key, const QJsonValue &value);

QJsonObject scrubObject(const QJsonObject &object, bool styles)
{
    QJsonObject result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (styles) {
            const QString name = *BrowserArtifactRedactor::sanitizeText(it.key(), 100);
            result.insert(name,
                it.value().isString()
                    ? QJsonValue(*BrowserArtifactRedactor::sanitizeText(it.value().toString(), 500))
                    : scrubValue(name, it.value()));
            continue;
        }
        result.insert(it.key(), scrubValue(it.key(), it.value()));
    }
    return result;
}

QJsonValue scrubValue(const QString &key, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        if (isAddressKey(key))
            return *BrowserArtifactRedactor::sanitizeURL(value.toString());
        return *BrowserArtifactRedactor::sanitizeText(value.toString(), capFor(key));
    case QJsonValue::Object:
        return scrubObject(value.toObject(), key == QLatin1String("computedStyles"));
    case QJsonValue::Array: {
        QJsonArray result;
        for (const QJsonValue &element : value.toArray())
            result.append(scrubValue(key, element));
        return result;
    }
    default:
        return value;
    }
}

} // namespace

QJsonObject scrub(const QJsonObject &payload)
{
    QJsonObject result = scrubObject(payload, false);
    // A pin's text is read from its redacted markup, never kept as the page
    // gave it; with no markup there is none.
    const QString visibleText = QStringLiteral("visibleText");
    const QJsonValue markup = result.value(QStringLiteral("outerHTML"));
    if (result.contains(visibleText) || markup.isString()) {
        if (markup.isString())
            result.insert(visibleText,
                *BrowserArtifactRedactor::visibleTextOf(markup.toString(), capFor(visibleText)));
        else
            result.remove(visibleText);
    }
    return result;
}

} // namespace WebReportScrubber
