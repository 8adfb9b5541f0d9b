#include "Documents/BrowserArtifactExclusions.h"

#include "Core/RecordFields.h"
#include "Documents/DocumentDecodingError.h"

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
    QJsonArray elements;
    RecordFieldFailure failure;
    if (!RecordFields::readArray(object, key, elements, &failure))
        throw DocumentDecodingError(failure);
    QSet<qint64> result;
    for (const QJsonValue &element : elements) {
        // Each element is read as the key's value, so a failure names the list.
        const QJsonObject holder { { key, element } };
        qint64 value = 0;
        if (!RecordFields::readInteger(holder, key, value, &failure))
            throw DocumentDecodingError(failure);
        result.insert(value);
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
