#include "Updates/Appcast.h"
#include "Updates/UpdateVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateVersionTest, ComparesNumericallyWithPreReleasesFirst)
{
    struct Case
    {
        const char *a;
        const char *b;
        int sign;
    };
    const Case cases[] = {
        { "0.1.0", "0.1.0", 0 },
        { "0.10.0", "0.9.9", 1 },
        { "1.2", "1.2.0", 0 },
        { "1.0.0-beta2", "1.0.0", -1 },
        { "1.0.0-beta.10", "1.0.0-beta.2", 1 },
        { "2", "10", -1 },
        { "1.0.1", "1.0.rc", 1 },
    };
    for (const Case &c : cases) {
        const int result = UpdateVersion::compare(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(AppcastTest, ParsesItemsAndPicksTheNewestAboveOurs)
{
    const QByteArray feed
        = R"(<rss xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
      <item><sparkle:version>0.3.0</sparkle:version>
        <enclosure url="https://x.example/0.3.AppImage" length="10" sparkle:edSignature="c2ln"/></item>
      <item><title>Newest</title><sparkle:version>0.4.0</sparkle:version>
        <sparkle:shortVersionString>0.4</sparkle:shortVersionString>
        <sparkle:releaseNotesLink>https://x.example/notes</sparkle:releaseNotesLink>
        <enclosure url="https://x.example/0.4.AppImage" length="20" sparkle:edSignature="c2ln"/></item>
      <item><title>no version: skipped</title></item>
      <item><sparkle:version>0.0.9</sparkle:version><link>https://x.example/old</link></item>
    </channel></rss>)";
    QString error;
    const auto items = Appcast::parse(feed, &error);
    ASSERT_TRUE(items) << error.toStdString();
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].displayVersion, QStringLiteral("0.3.0"));
    EXPECT_TRUE((*items)[2].isInformationOnly());

    const auto best = Appcast::bestUpdate(*items, QStringLiteral("0.3.0"));
    ASSERT_TRUE(best);
    EXPECT_EQ(best->version, QStringLiteral("0.4.0"));
    EXPECT_EQ(best->displayVersion, QStringLiteral("0.4"));
    EXPECT_EQ(best->lengthBytes, 20);
    EXPECT_EQ(best->releaseNotesUrl, QUrl(QStringLiteral("https://x.example/notes")));
    EXPECT_FALSE(Appcast::bestUpdate(*items, QStringLiteral("0.4.0")));
}

TEST(AppcastTest, RejectsDocumentsThatAreNoFeed)
{
    for (const QByteArray &bad :
        { QByteArray("<rss><channel><item>"), QByteArray("not xml"), QByteArray("<html/>") }) {
        QString error;
        EXPECT_FALSE(Appcast::parse(bad, &error)) << bad.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
