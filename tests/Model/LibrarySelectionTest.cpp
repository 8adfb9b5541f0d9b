#include "Model/LibrarySelection.h"

#include <QSet>
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

namespace {

std::vector<LibrarySelection> oneOfEachCase()
{
    return { LibrarySelection::project("a"), LibrarySelection::projectStep("a", "b"),
        LibrarySelection::session("a"), LibrarySelection::skillsLibrary(), LibrarySelection::favourites(),
        LibrarySelection::collection("a"), LibrarySelection::tag("a"), LibrarySelection::bundle("a"),
        LibrarySelection::skill("a"), LibrarySelection::skillFile("a", "b"),
        LibrarySelection::promptsLibrary(), LibrarySelection::prompt("a"), LibrarySelection::skillCreator(),
        LibrarySelection::installTargets() };
}

} // namespace

TEST(LibrarySelection, CasesKeepTheirDeclarationOrder)
{
    const auto all = oneOfEachCase();
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(static_cast<size_t>(all[i].kind()), i) << all[i].debugText().toStdString();
}

TEST(LibrarySelection, EqualOnlyWithTheSameCaseAndPayload)
{
    const auto all = oneOfEachCase();
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(all[i] == all[j], i == j)
                << all[i].debugText().toStdString() << " vs " << all[j].debugText().toStdString();

    struct Case
    {
        LibrarySelection a, b;
        bool equal;
    };
    const Case cases[] = {
        { LibrarySelection::projectStep("p", "s1"), LibrarySelection::projectStep("p", "s2"), false },
        { LibrarySelection::projectStep("p1", "s"), LibrarySelection::projectStep("p2", "s"), false },
        { LibrarySelection::projectStep("p", "s"), LibrarySelection::projectStep("p", "s"), true },
        { LibrarySelection::skillFile("k", "a.md"), LibrarySelection::skillFile("k", "b.md"), false },
        { LibrarySelection::skillFile("k1", "a.md"), LibrarySelection::skillFile("k2", "a.md"), false },
        { LibrarySelection::skill("x"), LibrarySelection::prompt("x"), false },
        { LibrarySelection::project("x"), LibrarySelection::session("x"), false },
        { LibrarySelection::tag("x"), LibrarySelection::tag("x"), true },
        { LibrarySelection::favourites(), LibrarySelection::favourites(), true },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal)
            << c.a.debugText().toStdString() << " vs " << c.b.debugText().toStdString();
        EXPECT_EQ(c.a != c.b, !c.equal);
        if (c.equal) {
            EXPECT_EQ(qHash(c.a), qHash(c.b));
        }
    }
}

TEST(LibrarySelection, HashingAgreesWithEqualityInSets)
{
    QSet<LibrarySelection> qset;
    std::unordered_set<LibrarySelection> stdset;
    for (int round = 0; round < 2; ++round) {
        for (const auto &selection : oneOfEachCase()) {
            qset.insert(selection);
            stdset.insert(selection);
        }
    }
    EXPECT_EQ(qset.size(), 14);
    EXPECT_EQ(stdset.size(), 14u);
    EXPECT_TRUE(qset.contains(LibrarySelection::projectStep("a", "b")));
    EXPECT_FALSE(qset.contains(LibrarySelection::projectStep("a", "c")));
}

TEST(LibrarySelection, PayloadAccessorsNameTheirParts)
{
    const auto step = LibrarySelection::projectStep("p1", "s1");
    EXPECT_EQ(step.projectID(), "p1");
    EXPECT_EQ(step.stepID(), "s1");
    const auto file = LibrarySelection::skillFile("lint", "scripts/run.sh");
    EXPECT_EQ(file.skillID(), "lint");
    EXPECT_EQ(file.relativePath(), "scripts/run.sh");
    EXPECT_EQ(LibrarySelection::prompt("x").id(), "x");
}
