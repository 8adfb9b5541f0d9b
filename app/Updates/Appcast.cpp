#include "Updates/Appcast.h"

#include "Updates/UpdateVersion.h"

#include <QXmlStreamReader>

namespace Appcast {

namespace {

std::optional<QUrl> urlValue(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<std::vector<AppcastItem>> parse(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    std::vector<AppcastItem> items;
    std::optional<AppcastItem> current;
    bool sawChannel = false;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"channel") {
                sawChannel = true;
            } else if (name == u"item") {
                current = AppcastItem {};
            } else if (current) {
                if (name == u"title") {
                    current->title = reader.readElementText().trimmed();
                } else if (name == u"version") {
                    current->version = reader.readElementText().trimmed();
                } else if (name == u"shortVersionString") {
                    current->displayVersion = reader.readElementText().trimmed();
                } else if (name == u"releaseNotesLink") {
                    current->releaseNotesUrl = urlValue(reader.readElementText());
                } else if (name == u"link") {
                    current->informationUrl = urlValue(reader.readElementText());
                } else if (name == u"enclosure") {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    current->downloadUrl = QUrl(
                        attributes.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
                    current->lengthBytes = attributes.value(QStringLiteral("length")).toLongLong();
                    for (const QXmlStreamAttribute &attribute : attributes) {
                        if (attribute.name() == u"edSignature")
                            current->edSignature = attribute.value().toString().trimmed();
                        else if (attribute.name() == u"version" && current->version.isEmpty())
                            current->version = attribute.value().toString().trimmed();
                        else if (attribute.name() == u"shortVersionString"
                            && current->displayVersion.isEmpty())
                            current->displayVersion = attribute.value().toString().trimmed();
                    }
                }
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && current) {
            if (!current->version.isEmpty()) {
                if (current->displayVersion.isEmpty())
                    current->displayVersion = current->version;
                items.push_back(*current);
            }
            current.reset();
        }
    }
    if (reader.hasError() || !sawChannel) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("the feed has no channel");
        return std::nullopt;
    }
    return items;
}

std::optional<AppcastItem> bestUpdate(const std::vector<AppcastItem> &items, const QString &currentVersion)
{
    std::optional<AppcastItem> best;
    for (const AppcastItem &item : items) {
        if (UpdateVersion::compare(item.version, currentVersion) <= 0)
            continue;
        if (!best || UpdateVersion::compare(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace Appcast
