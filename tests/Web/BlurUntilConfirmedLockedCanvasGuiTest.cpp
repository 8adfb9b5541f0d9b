#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// A canvas an image of a field was drawn into is marked, and reading it back
// covers the view. A page that locks the canvas first (no new property:
// `preventExtensions`, `seal`, `freeze`), or the canvas it draws from, or the
// pattern it fills with, leaves nothing to mark: the drawing itself then
// counts as a read-back. Cases from a seeded generator of lock x what is
// locked x how the pixels are read, beside the ones a person found.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

const QByteArray kSvg = svgImageOfAField("type='password'", "L0CK");

struct LockedCase
{
    std::string name;
    // Runs with `im` the loaded image and `lock` the locking function; ends
    // by calling `shown(dataUrl)` or `shown('')`.
    std::string script;
};

const char *const kLocks[][2] = { { "PreventExtensions", "Object.preventExtensions" },
    { "Seal", "Object.seal" }, { "Freeze", "Object.freeze" } };

// What is locked and drawn into; `c` is the canvas read back.
const char *const kLocked[][2] = {
    { "Canvas",
        "var c=document.createElement('canvas');c.width=60;c.height=20;lock(c);"
        "c.getContext('2d').drawImage(im,0,0);" },
    { "SourceCanvas",
        "var s=document.createElement('canvas');s.width=60;s.height=20;lock(s);"
        "s.getContext('2d').drawImage(im,0,0);var c=document.createElement('canvas');c.width=60;c.height=20;"
        "c.getContext('2d').drawImage(s,0,0);" },
    { "PatternAndCanvas",
        "var c=document.createElement('canvas');c.width=60;c.height=20;lock(c);var x=c.getContext('2d');"
        "var p=x.createPattern(im,'no-repeat');lock(p);x.fillStyle=p;x.fillRect(0,0,60,20);" },
    { "Offscreen", "var c=new OffscreenCanvas(60,20);lock(c);c.getContext('2d').drawImage(im,0,0);" },
};

// How the pixels come out of `c` into `shown`.
const char *const kReads[][2] = {
    { "DataUrl", "shown(c.toDataURL?c.toDataURL():'')" },
    { "Jpeg", "shown(c.toDataURL?c.toDataURL('image/jpeg'):'')" },
    { "BlobRead",
        "(c.toBlob?new Promise(function(r){c.toBlob(r)}):c.convertToBlob()).then(function(b){var "
        "f=new FileReader();f.onload=function(){shown(f.result)};f.readAsDataURL(b)})" },
    { "RoundTripIntoALockedCanvas",
        "var d=c.getContext('2d').getImageData(0,0,60,20);var t=document.createElement('canvas');t.width=60;"
        "t.height=20;lock(t);t.getContext('2d').putImageData(d,0,0);shown(t.toDataURL())" },
};

std::vector<LockedCase> lockedCases()
{
    std::vector<LockedCase> cases;
    // As found: a non-extensible canvas read as a PNG; a frozen source canvas.
    cases.push_back({ "FoundNonExtensibleCanvas",
        std::string("var lock=Object.preventExtensions;") + kLocked[0][1] + kReads[0][1] });
    cases.push_back(
        { "FoundFrozenSourceCanvas", std::string("var lock=Object.freeze;") + kLocked[1][1] + kReads[0][1] });
    std::mt19937 random(0x76c0076u);
    for (int i = 0; i < 6; ++i) {
        const auto &lock = kLocks[random() % std::size(kLocks)];
        const auto &locked = kLocked[random() % std::size(kLocked)];
        const auto &read = kReads[random() % std::size(kReads)];
        cases.push_back({ std::string("Generated") + lock[0] + locked[0] + read[0] + std::to_string(i),
            std::string("var lock=") + lock[1] + ";" + locked[1] + read[1] });
    }
    return cases;
}

class BlurUntilConfirmedLockedCanvasGuiTest : public tandrel::test::WebCompanionFixture,
                                              public ::testing::WithParamInterface<LockedCase>
{
protected:
    QString title() { return run(QStringLiteral("document.title")); }
};

} // namespace

TEST_P(BlurUntilConfirmedLockedCanvasGuiTest, ALockedCanvasReadBackCoversTheView)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            QByteArray("<html><head><title>started</title></head><body><img id=out><script>"
                       "function shown(u){document.getElementById('out').src=u;document.title='shown'}"
                       "var im=new Image();im.onload=function(){")
                + QByteArray::fromStdString(GetParam().script) + "};im.src=\"" + kSvg
                + "\"</script></body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("shown"); }, 20000)) << title().toStdString();
    EXPECT_TRUE(run(QStringLiteral("document.documentElement.style.filter")).contains(QLatin1String("blur")));
    EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000)) << "the view is not covered";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedLockedCanvasGuiTest,
    ::testing::ValuesIn(lockedCases()),
    [](const ::testing::TestParamInfo<LockedCase> &info) { return info.param.name; });
