#include "Documents/BrowserArtifactExclusions.h"

#include "Documents/StrictJson.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QJsonArray array(const QSet<qint64> &set)
{
    QJsonArray result;
    for (const qint64 value : BrowserArtifactExclusions::sorted(set))
        result.append(value);
    return result;
}

QSet<qint64> integerSet(const QJsonObject &object, const QString &key)
{
    QSet<qint64> result;
    for (const QJsonValue &element : StrictJson::requiredArray(object, key)) {
        QJsonObject holder;
        holder.insert(key, element);
        result.insert(StrictJson::requiredInteger(holder, key));
    }
    return result;
}

} // namespace

QList<qint64> BrowserArtifactExclusions::sorted(const QSet<qint64> &set)
{
    QList<qint64> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

QJsonObject BrowserArtifactExclusions::asContextDTO() const
{
    QJsonObject object;
    object.insert(QStringLiteral("pinIndices"), array(pinIndices));
    object.insert(QStringLiteral("consoleIndices"), array(consoleIndices));
    object.insert(QStringLiteral("networkFailureIndices"), array(networkFailureIndices));
    return object;
}

BrowserArtifactExclusions BrowserArtifactExclusions::decode(const QJsonObject &object)
{
    BrowserArtifactExclusions exclusions;
    exclusions.pinIndices = integerSet(object, QStringLiteral("pinIndices"));
    exclusions.consoleIndices = integerSet(object, QStringLiteral("consoleIndices"));
    exclusions.networkFailureIndices = integerSet(object, QStringLiteral("networkFailureIndices"));
    return exclusions;
}
