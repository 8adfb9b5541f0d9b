#include "Model/LibraryListOrder.h"

#include <gtest/gtest.h>

TEST(LibraryListOrder, NamesSortByCodePointCaseSensitive)
{
    const QStringList sorted = LibraryListOrder::sortedNames({ "beta", "alpha", "Alpha", "Zeta", " lead" });
    EXPECT_EQ(sorted, (QStringList { " lead", "Alpha", "Zeta", "alpha", "beta" }));
}

TEST(LibraryListOrder, CodePointsNotCodeUnits)
{
    // U+1F600 is a surrogate pair in UTF-16 (0xD83D...), which code-unit order
    // would put before U+FF21; by code point it comes after.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString fullwidthA = QString::fromUcs4(U"\uFF21");
    EXPECT_EQ(LibraryListOrder::sortedNames({ emoji, fullwidthA }), (QStringList { fullwidthA, emoji }));
}

TEST(LibraryListOrder, CanonicalEquivalentsCompareEqualAndKeepTheirOrder)
{
    const QString composed = QString::fromUtf8("caf\xC3\xA9");
    const QString decomposed = QString::fromUtf8("cafe\xCC\x81"); // e + combining acute: NFC is U+00E9 > "z"
    EXPECT_EQ(LibraryListOrder::sortedNames({ decomposed, "cafz", composed }),
        (QStringList { "cafz", decomposed, composed }));
}

namespace {
struct Dated
{
    struct
    {
        QDateTime updatedAt;
    } metadata;
    int tag;
};
} // namespace

TEST(LibraryListOrder, NewestFirstIsStable)
{
    const QDateTime early = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(200, Qt::UTC);
    QList<Dated> items { { { early }, 1 }, { { late }, 2 }, { { early }, 3 }, { { late }, 4 } };
    const QList<Dated> sorted = LibraryListOrder::newestFirst(items);
    QList<int> tags;
    for (const Dated &item : sorted)
        tags.append(item.tag);
    EXPECT_EQ(tags, (QList<int> { 2, 4, 1, 3 }));
}
