#include "Skills/RepositoryAddress.h"

#include <QUrl>

namespace RepositoryAddress {

bool hasScheme(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return !address.isEmpty() && url.isValid() && !url.scheme().isEmpty();
}

std::optional<QString> cloneable(const QString &address)
{
    if (!hasScheme(address))
        return std::nullopt;
    QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("ssh") && scheme != QLatin1String("git"))
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty() || host.startsWith(QLatin1Char('-')) || url.path().startsWith(QLatin1Char('-')))
        return std::nullopt;
    if (scheme == QLatin1String("ssh")) {
        url.setPassword(QString());
        if (url.userName().startsWith(QLatin1Char('-')))
            return std::nullopt;
    } else {
        url.setUserInfo(QString());
    }
    return url.toString(QUrl::FullyEncoded);
}

} // namespace RepositoryAddress
