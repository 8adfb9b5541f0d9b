#include "Web/TopLoadUnderWay.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Which document made during a top-level load speaks for it: only the
// response the load itself brought, told by the engine's record of the
// navigation that made the document. Each listed document is one the page
// being left can make; beside them, a seeded walk spoils the load's own
// document one way at a time and in pairs, and none of those speaks.
namespace {

const QUrl kShown(QStringLiteral("http://127.0.0.1:4000/a.html"));
const QUrl kAsked(QStringLiteral("http://127.0.0.1:4000/go"));
const QUrl kRedirect(QStringLiteral("http://localhost:4000/b"));
// Asked for, and said started by the engine a while later.
constexpr double kBegan = 1'800'000'000'000.5;
constexpr double kStarted = kBegan + 120;

TopLoadUnderWay redirectedLoad()
{
    TopLoadUnderWay load(kShown, kAsked, kBegan, kStarted);
    load.redirectedTo(kRedirect);
    return load;
}

MadeDocument ownDocument()
{
    MadeDocument made;
    made.address = kRedirect;
    made.fromAResponse = true;
    made.responseAddress = kRedirect;
    made.timeOrigin = kBegan + 1.5;
    return made;
}

struct Spoil
{
    const char *what;
    std::function<void(MadeDocument &, QUrl &committed, QUrl &requested)> apply;
};

const std::vector<Spoil> &spoils()
{
    static const std::vector<Spoil> all {
        { "made in place, with no response (javascript:, document.open)",
            [](MadeDocument &m, QUrl &, QUrl &) { m.fromAResponse = false; } },
        { "the page before's record (its XSLT result)",
            [](MadeDocument &m, QUrl &, QUrl &) { m.timeOrigin = kBegan - 2500; } },
        { "a navigation begun a moment before the load",
            [](MadeDocument &m, QUrl &, QUrl &) { m.timeOrigin = kBegan - 0.5; } },
        { "no time origin told", [](MadeDocument &m, QUrl &, QUrl &) { m.timeOrigin.reset(); } },
        { "made once the load had started (an XSLT result of the page before)",
            [](MadeDocument &m, QUrl &, QUrl &) { m.timeOrigin = kStarted + 0.1; } },
        { "made well into the load", [](MadeDocument &m, QUrl &, QUrl &) { m.timeOrigin = kStarted + 700; } },
        { "from the address the load was redirected from",
            [](MadeDocument &m, QUrl &committed, QUrl &) {
                m.responseAddress = kAsked;
                m.address = kAsked;
                committed = kAsked;
            } },
        { "a response from the page's own address",
            [](MadeDocument &m, QUrl &, QUrl &) { m.responseAddress = kShown; } },
        { "a response from elsewhere on the site",
            [](MadeDocument &m, QUrl &, QUrl &) { m.responseAddress = QUrl("http://127.0.0.1:4000/x"); } },
        { "a blob: the page made",
            [](MadeDocument &m, QUrl &, QUrl &) {
                m.responseAddress = QUrl("blob:http://127.0.0.1:4000/1b2c");
                m.address = m.responseAddress;
            } },
        { "about:blank", [](MadeDocument &m, QUrl &, QUrl &) { m.responseAddress = QUrl("about:blank"); } },
        { "a data: page",
            [](MadeDocument &m, QUrl &, QUrl &) { m.responseAddress = QUrl("data:text/html,x"); } },
        { "no response address", [](MadeDocument &m, QUrl &, QUrl &) { m.responseAddress = QUrl(); } },
        { "standing where it was not made",
            [](MadeDocument &m, QUrl &, QUrl &) { m.address = QUrl("http://127.0.0.1:4000/moved"); } },
        { "the engine committed another address",
            [](MadeDocument &, QUrl &committed, QUrl &) { committed = QUrl("http://127.0.0.1:4000/y"); } },
        { "the engine now asked for another address",
            [](MadeDocument &, QUrl &, QUrl &requested) { requested = QUrl("http://127.0.0.1:4000/z"); } },
    };
    return all;
}

bool spoiledBrought(const TopLoadUnderWay &load, const std::vector<const Spoil *> &applied)
{
    MadeDocument made = ownDocument();
    QUrl committed = kRedirect;
    QUrl requested = kAsked;
    for (const Spoil *spoil : applied)
        spoil->apply(made, committed, requested);
    return load.broughtBy(made, committed, requested);
}

} // namespace

TEST(BlurUntilConfirmedTopLoad, OnlyTheLoadsOwnResponseSpeaksForIt)
{
    const TopLoadUnderWay load = redirectedLoad();
    EXPECT_TRUE(load.broughtBy(ownDocument(), kRedirect, kAsked));
    MadeDocument atTheStart = ownDocument();
    atTheStart.timeOrigin = kBegan;
    EXPECT_TRUE(load.broughtBy(atTheStart, kRedirect, kAsked))
        << "a navigation begun as the load was asked for";
    atTheStart.timeOrigin = kStarted;
    EXPECT_TRUE(load.broughtBy(atTheStart, kRedirect, kAsked)) << "a navigation begun as the load started";
    MadeDocument withFragment = ownDocument();
    withFragment.address.setFragment(QStringLiteral("top"));
    EXPECT_TRUE(load.broughtBy(withFragment, kRedirect, kAsked)) << "a fragment is no other document";

    for (const Spoil &spoil : spoils())
        EXPECT_FALSE(spoiledBrought(load, { &spoil })) << spoil.what;
}

TEST(BlurUntilConfirmedTopLoad, AnAddressCountsOnceTheEngineNamedIt)
{
    // Not redirected (yet): only the address asked for is the load's.
    const TopLoadUnderWay direct(kShown, kAsked, kBegan, kStarted);
    EXPECT_FALSE(direct.broughtBy(ownDocument(), kRedirect, kAsked));
    MadeDocument asked = ownDocument();
    asked.address = kAsked;
    asked.responseAddress = kAsked;
    EXPECT_TRUE(direct.broughtBy(asked, kAsked, kAsked));
    // A reload: where the load started is never its own document's address.
    const TopLoadUnderWay reload(kAsked, kAsked, kBegan, kStarted);
    EXPECT_FALSE(reload.broughtBy(asked, kAsked, kAsked));
    // A load Tandrel did not ask for has no known beginning.
    const TopLoadUnderWay notAsked(kShown, kAsked, std::nullopt, kStarted);
    EXPECT_FALSE(notAsked.broughtBy(asked, kAsked, kAsked));
    // Told nothing (a word not waited for): nothing known.
    EXPECT_FALSE(direct.broughtBy(MadeDocument::fromJson({}), kAsked, kAsked));
    const MadeDocument told = MadeDocument::fromJson(QJsonObject { { "address", kAsked.toString() },
        { "response", true }, { "name", kAsked.toString() }, { "timeOrigin", kBegan + 1 } });
    EXPECT_TRUE(direct.broughtBy(told, kAsked, kAsked));
    // A time origin that is no number reads as none.
    for (const QJsonValue &origin :
        { QJsonValue(QStringLiteral("1800000000001")), QJsonValue(0), QJsonValue() }) {
        const QJsonObject spoiled { { "address", kAsked.toString() }, { "response", true },
            { "name", kAsked.toString() }, { "timeOrigin", origin } };
        EXPECT_FALSE(direct.broughtBy(MadeDocument::fromJson(spoiled), kAsked, kAsked))
            << origin.toVariant().toString().toStdString();
    }
}

TEST(BlurUntilConfirmedTopLoad, NoSpoiledDocumentOfASeededWalkSpeaks)
{
    const TopLoadUnderWay load = redirectedLoad();
    QRandomGenerator random(7616);
    const int kinds = int(spoils().size());
    for (int i = 0; i < 400; ++i) {
        std::vector<const Spoil *> applied;
        const int count = 1 + random.bounded(3);
        for (int j = 0; j < count; ++j)
            applied.push_back(&spoils()[size_t(random.bounded(kinds))]);
        std::string names;
        for (const Spoil *spoil : applied)
            names += std::string(spoil->what) + "; ";
        EXPECT_FALSE(spoiledBrought(load, applied)) << names;
    }
}
