#pragma once

#include <QJsonObject>
#include <QList>
#include <QUrl>

#include <optional>

// What a top document told of itself as the engine made it, read by
// Tandrel's page script before any of the page's own scripts ran: where it
// stands, and the engine's record of the navigation that made it.
struct MadeDocument
{
    QUrl address;
    // A response came for that navigation.
    bool fromAResponse = false;
    // The address the response came from (the record's name).
    QUrl responseAddress;
    // When that navigation began, in milliseconds since the epoch.
    std::optional<double> timeOrigin;

    // From the page script's word; anything missing or malformed reads as
    // nothing known.
    static MadeDocument fromJson(const QJsonObject &told);
};

// The top-level load under way, as the engine reports it: when it was asked
// for and when the engine said it started, what the view showed then, the
// address asked for and each redirect since.
// It judges whether a document is the load's own response; anything the
// page being left makes meanwhile (in place, or by a navigation of its own)
// is not.
class TopLoadUnderWay
{
public:
    TopLoadUnderWay() = default;
    // `askedAtMs`: when Tandrel asked the engine for it (none: a load the
    // page or the engine began); `startedAtMs`: when the engine said it started.
    TopLoadUnderWay(
        const QUrl &shownAtStart, const QUrl &requested, std::optional<double> askedAtMs, double startedAtMs);

    // The engine is redirected, in the top frame, to `address`.
    void redirectedTo(const QUrl &address);

    // Whether `document` is the response this load brought, the engine now
    // naming `committed` as the view's address and `requested` as asked for.
    bool broughtBy(const MadeDocument &document, const QUrl &committed, const QUrl &requested) const;

private:
    // Where the load stands now: the last redirect, or the address asked for.
    QUrl latestAddress() const;

    QUrl m_shownAtStart;
    QUrl m_requested;
    QList<QUrl> m_redirects;
    std::optional<double> m_askedAtMs;
    double m_startedAtMs = 0;
};
