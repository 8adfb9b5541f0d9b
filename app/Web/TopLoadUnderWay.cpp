#include "Web/TopLoadUnderWay.h"

#include <QJsonValue>

namespace {

QUrl withoutFragment(const QUrl &address)
{
    return address.adjusted(QUrl::RemoveFragment);
}

} // namespace

MadeDocument MadeDocument::fromJson(const QJsonObject &told)
{
    MadeDocument made;
    made.address = withoutFragment(QUrl(told.value(QStringLiteral("address")).toString()));
    made.fromAResponse = told.value(QStringLiteral("response")).toBool(false);
    made.responseAddress = withoutFragment(QUrl(told.value(QStringLiteral("name")).toString()));
    const QJsonValue origin = told.value(QStringLiteral("timeOrigin"));
    if (origin.isDouble() && origin.toDouble() > 0)
        made.timeOrigin = origin.toDouble();
    return made;
}

TopLoadUnderWay::TopLoadUnderWay(
    const QUrl &shownAtStart, const QUrl &requested, std::optional<double> askedAtMs, double startedAtMs)
    : m_shownAtStart(withoutFragment(shownAtStart))
    , m_requested(withoutFragment(requested))
    , m_askedAtMs(askedAtMs)
    , m_startedAtMs(startedAtMs)
{
}

void TopLoadUnderWay::redirectedTo(const QUrl &address)
{
    const QUrl bare = withoutFragment(address);
    if (bare.isValid() && !bare.isEmpty() && !m_redirects.contains(bare))
        m_redirects.append(bare);
}

QUrl TopLoadUnderWay::latestAddress() const
{
    return m_redirects.isEmpty() ? m_requested : m_redirects.last();
}

bool TopLoadUnderWay::broughtBy(
    const MadeDocument &document, const QUrl &committed, const QUrl &requested) const
{
    // The page a load replaces can make documents of its own meanwhile (a
    // `javascript:` address, document.open(), the result of its own XSLT
    // sheet), each at whatever address it moved itself to first (pushState,
    // replaceState), the one being loaded included, and some with a record
    // of a response and a time origin of their own, the moment they were
    // made. What no page sets is the moment the engine began the load's
    // navigation: as it was asked for, before it said it started, and kept
    // across redirects. A document whose navigation began at any other
    // moment is not the load's; nor is one without a response, or from an
    // address other than where the load stands now (the address asked for,
    // or the last it was redirected to), or standing anywhere but where the
    // engine has committed for the load, which then is no longer where it
    // started (a reload of the same address thus waits for the load's end).
    // A load Tandrel did not ask for has no known beginning: nothing speaks
    // for it until it ends. The engine naming another address as asked for
    // means another load.
    const std::optional<double> origin = document.timeOrigin;
    if (!document.fromAResponse || !origin || !m_askedAtMs || *origin < *m_askedAtMs
        || *origin > m_startedAtMs)
        return false;
    const QUrl shown = withoutFragment(committed);
    const QUrl address = withoutFragment(document.address);
    const QUrl response = withoutFragment(document.responseAddress);
    return response.isValid() && !response.isEmpty() && response == latestAddress() && address == response
        && address == shown && shown != m_shownAtStart && withoutFragment(requested) == m_requested;
}
