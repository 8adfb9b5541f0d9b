#include "Support/Capture/CoordinatorFixture.h"
#include "Support/Capture/FakeWebPageSnapshotSource.h"

#include "Browser/PinPictureSecrets.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// A pin's picture is blanked where the page said a secret may show, in the
// picture itself, whatever the page had painted; told nothing it can read,
// the whole picture is blanked.
namespace {

using namespace tandrel::test;

QJsonObject box(double left, double top, double width, double height)
{
    return QJsonObject { { "left", left }, { "top", top }, { "width", width }, { "height", height } };
}

QJsonObject told(const QJsonArray &regions, bool whole = false)
{
    return QJsonObject { { PinPictureSecrets::payloadKey, QJsonObject { { "whole", whole }, { "regions", regions } } } };
}

QImage dark(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

int blankPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += QColor(image.pixel(x, y)) == PinPictureSecrets::blankColor() ? 1 : 0;
    return count;
}

using PinsReadAsABrowserReadsPictureSecretsTest = CoordinatorFixture;

} // namespace

TEST(PinsReadAsABrowserReadsPictureSecrets, WhatCannotBeReadBlanksTheWholePicture)
{
    const QImage picture = dark(QSize(40, 20));
    const QRectF pinned(10, 10, 40, 20);
    const std::vector<std::pair<const char *, QJsonObject>> rows {
        { "nothing told", QJsonObject {} },
        { "told whole", told({}, true) },
        { "not an object", QJsonObject { { PinPictureSecrets::payloadKey, "none" } } },
        { "no regions", QJsonObject { { PinPictureSecrets::payloadKey, QJsonObject { { "whole", false } } } } },
        { "a box without a size", told({ QJsonObject { { "left", 1 }, { "top", 2 } } }) },
        { "a box of text", told({ QJsonObject { { "left", "1" }, { "top", 2 }, { "width", 3 }, { "height", 4 } } }) },
        { "a negative size", told({ box(12, 12, -5, 4) }) },
        { "not a box", told({ 7 }) },
    };
    for (const auto &[name, payload] : rows) {
        const PinPictureSecrets secrets = PinPictureSecrets::fromPayload(payload);
        EXPECT_TRUE(secrets.whole()) << name;
        EXPECT_EQ(blankPixels(secrets.blanked(picture, pinned)), 40 * 20) << name;
    }
    QJsonArray many;
    for (int i = 0; i < 1001; ++i)
        many.append(box(i, 0, 1, 1));
    EXPECT_TRUE(PinPictureSecrets::fromPayload(told(many)).whole()) << "past the bound of boxes";
    EXPECT_FALSE(PinPictureSecrets::fromPayload(told({})).whole()) << "nothing secret told";
}

// Seeded: every pixel of a told box (in the picture's own coordinates, from
// a pinned box anywhere, cut at the view's top left) is blanked, and every
// pixel a pixel's width away from all of them is kept.
TEST(PinsReadAsABrowserReadsPictureSecrets, EveryToldBoxIsBlankedAndNothingFarFromOne)
{
    QRandomGenerator random(76022);
    for (int round = 0; round < 300; ++round) {
        const QRectF pinned(random.bounded(-60, 200) + random.bounded(1.0), random.bounded(-60, 200) + random.bounded(1.0),
            random.bounded(1, 120) + random.bounded(1.0), random.bounded(1, 120) + random.bounded(1.0));
        const QRect area = pinned.toAlignedRect().intersected(QRect(0, 0, 10000, 10000));
        if (area.isEmpty())
            continue;
        QJsonArray regions;
        QList<QRectF> boxes;
        const auto between = [&](double low, double high) { return low + random.bounded(high - low); };
        for (int i = random.bounded(0, 5); i > 0; --i) {
            const QRectF secret(pinned.left() + between(-40, 140), pinned.top() + between(-40, 140),
                between(0.5, 60), between(0.5, 30));
            boxes << secret;
            regions.append(box(secret.left(), secret.top(), secret.width(), secret.height()));
        }
        const QImage picture = PinPictureSecrets::fromPayload(told(regions)).blanked(dark(area.size()), pinned);
        ASSERT_EQ(picture.size(), area.size());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRectF pixel(area.left() + x, area.top() + y, 1, 1);
                bool inside = false;
                bool near = false;
                for (const QRectF &secret : boxes) {
                    inside = inside || secret.intersects(pixel);
                    near = near || secret.adjusted(-1.01, -1.01, 1.01, 1.01).intersects(pixel);
                }
                const bool blank = QColor(picture.pixel(x, y)) == PinPictureSecrets::blankColor();
                if (inside) {
                    ASSERT_TRUE(blank) << "round " << round << " pixel " << x << "," << y;
                } else if (!near) {
                    ASSERT_FALSE(blank) << "round " << round << " pixel " << x << "," << y;
                }
            }
        }
    }
}

// Through the capture: the stored picture is blanked where the page said,
// and the pin's file keeps nothing of what it said.
TEST_F(PinsReadAsABrowserReadsPictureSecretsTest, TheStoredPictureIsBlankedWhereThePageSaid)
{
    FakeWebPageSnapshotSource page;
    page.fill = Qt::black;
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    QJsonObject payload = told({ box(110, 30, 50, 20) });
    payload.insert("bounds", box(100, 20, 200, 40));
    payload.insert("tagName", "FORM");
    coordinator->logWebPin(QDateTime::currentMSecsSinceEpoch() / 1000.0, payload, page);
    QJsonObject bare { { "bounds", box(0, 0, 30, 30) }, { "tagName", "DIV" } };
    coordinator->logWebPin(QDateTime::currentMSecsSinceEpoch() / 1000.0, bare, page);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(session.filePath("pins/pin-2.json")); }));
    stopAndWait();

    const QImage first(session.filePath("pins/pin-1.png"));
    ASSERT_EQ(first.size(), QSize(200, 40));
    EXPECT_EQ(QColor(first.pixel(10, 10)), PinPictureSecrets::blankColor()) << "the secret's box";
    EXPECT_EQ(QColor(first.pixel(59, 29)), PinPictureSecrets::blankColor()) << "the secret's box";
    EXPECT_EQ(QColor(first.pixel(5, 5)), QColor(Qt::black)) << "outside it";
    EXPECT_EQ(QColor(first.pixel(150, 30)), QColor(Qt::black)) << "outside it";
    EXPECT_EQ(blankPixels(first), 52 * 22);
    const QImage second(session.filePath("pins/pin-2.png"));
    EXPECT_EQ(blankPixels(second), 30 * 30) << "a pin that told nothing is blanked whole";

    const auto stored = TandrelJson::decodeObject(*RecordFile::read(session.filePath("pins/pin-1.json")));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains(PinPictureSecrets::payloadKey));
    EXPECT_EQ(stored->value("tagName").toString(), QStringLiteral("FORM"));
}
