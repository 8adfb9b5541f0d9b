#include "ChromiumDom.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Support/ProcessEnd.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <string>

// The engine drops rules it cannot parse (`:has()`, `@container`, `@scope`,
// nesting), by which a current browser may draw a field as discs. Wherever
// a page's sheet holds such a rule naming text security or its discs, the
// document is blurred while masked and its text kept out of pins, whatever
// element the rule reaches; where no dropped rule can make discs, the page
// shows and pins as written. Each rule is judged on its own: a kept rule the
// engine writes back with more disc words (`grid-area: disc / disc / ...`)
// hides nothing. A current headless Chromium, where the machine has one,
// says which fields it draws as discs. A linked sheet is read only as the
// engine stored it: one it was told not to store cannot be shown to be the
// text the engine parsed, and its document is held secret, though a browser
// draws it plain. Another origin's sheet, read through CORS or not, is
// never read: its server may answer a second read otherwise than the
// engine's, so its document is held secret whatever it holds. A sheet's
// bytes are decoded as the engine decodes them (a byte order mark, the
// answer's charset).
namespace {

using namespace tandrel::test;

struct DiscsCase
{
    const char *name;
    const char *head; // in the page's head
    const char *body; // the field, #f, or a host #h of a shadow root holding it
    bool discs; // a current browser draws the field as discs
    bool unread = false; // the mask cannot read a sheet: secret all the same
    const char *sheetType = "text/css"; // of utf16.css
    // Its sheet's charset is told only by the answer's header, which a file
    // for the reference has not.
    bool noFileReference = false;
};

const char kField[] = "<input id=f value=%VALUE% style=\"position:absolute;left:10px;top:10px;width:200px;"
                      "height:30px\">";
const char kSpan[] = "<span id=f style=\"position:absolute;left:10px;top:10px;width:200px;height:30px\">%VALUE%</span>";
const char kSpanBesideAPassword[] = "<span id=f style=\"position:absolute;left:10px;top:10px;width:200px;height:30px\">"
                                   "%VALUE%</span><input type=password value=x style=\"position:absolute;top:100px\">";
const char kHasSheet[] = "body:has(#f) #f { -webkit-text-security: disc }";
const char kKeptSheet[] = "ul { list-style: disc } #f { color: #000 }";
const char kPlainSheet[] = "#f { color: #000 }";
const char kImportSheet[] = "@import url(\"has.css\");";

const DiscsCase kCases[] = {
    { "Has", "<style>body:has(#f) #f { -webkit-text-security: disc }</style>", kField, true },
    { "Container",
        "<style>body { container-type: inline-size } @container (min-width: 1px) { #f { "
        "-webkit-text-security: disc } }</style>",
        kField, true },
    { "Scope", "<style>@scope (body) { #f { -webkit-text-security: disc } }</style>", kField, true },
    { "Nesting", "<style>body { & #f { -webkit-text-security: disc } }</style>", kField, true },
    { "Escaped", "<style>body:has(#f) #f { -webkit-text-secur\\69ty: d\\69sc }</style>", kField, true },
    { "ValueFromADroppedRule", "<style>body:has(#f) { --d: disc } #f { -webkit-text-security: var(--d, none) }</style>",
        kField, true },
    { "LinkedSheet", "<link rel=stylesheet href=has.css>", kField, true },
    { "BesideAShorthandWrittenBackLonger", "<style>.z { grid-area: disc } body:has(#f) #f { -webkit-text-security: disc }"
        "</style>", kField, true },
    { "BesideRowsAndColumns", "<style>.z { grid-row: disc; grid-column: disc } body:has(#f) #f { "
        "-webkit-text-security: disc }</style>", kField, true },
    { "OnASpan", "<style>body:has(#f) #f { -webkit-text-security: disc }</style>", kSpan, true },
    { "InAKeptMediaRule", "<style>@media screen { body:has(#f) #f { -webkit-text-security: disc } }</style>", kField,
        true },
    { "ImportedSheet", "<style>@import \"has.css\";</style>", kField, true },
    { "ShadowRoot", "",
        "<div id=h></div><script>h.attachShadow({ mode: 'open' }).innerHTML = '<style>div:has(> input) input "
        "{ -webkit-text-security: disc }</style>"
        "<div><input id=f value=%VALUE% style=\"position:absolute;left:10px;top:10px;width:200px;height:30px\"></div>'"
        "</script>",
        true },
    // A style's text changed once the mask has read it: read again.
    { "StyleTextChangedAtLoad",
        "<style id=s>ul { list-style: disc }</style><script>addEventListener('load', function () { "
        "document.getElementById('s').firstChild.data = '@media (width >= 1px) { #f { -webkit-text-security: disc } }'; "
        "})</script>",
        kField, true },
    // Nothing the engine dropped names discs: shown and pinned as written.
    { "KeptDiscWords", "<style>ul { list-style: disc }</style>", kField, false },
    { "DroppedWithoutDiscs", "<style>body:has(#f) #f { color: #000 }</style>", kField, false },
    { "LinkedSheetKept", "<link rel=stylesheet href=kept.css>", kField, false },
    { "LinkedSheetNotStored", "<link rel=stylesheet href=unstored.css>", kField, false, true },
    // Another origin's sheet ("%OTHER/"), loaded through CORS or not: its
    // bytes are unknown, whatever the page holds beside it.
    { "OtherOriginSheetReadByCors", "<link rel=stylesheet crossorigin href=%OTHER/cors/plain.css>", kField, false,
        true },
    { "OtherOriginSheetReadByCorsNamingDiscs", "<link rel=stylesheet crossorigin href=%OTHER/cors/kept.css>", kField,
        false, true },
    { "OtherOriginSheetReadByCorsImportingDiscs", "<link rel=stylesheet crossorigin href=%OTHER/cors/imp.css>", kField,
        true },
    { "OtherOriginSheetWithCors", "<link rel=stylesheet href=%OTHER/cors/plain.css>", kField, false, true },
    { "OtherOriginSheetImportingDiscs", "<link rel=stylesheet href=%OTHER/cors/imp.css>", kField, true },
    { "OtherOriginSheetWithoutCors", "<link rel=stylesheet href=%OTHER/kept.css>", kField, false, true },
    { "OtherOriginUnreadSheetBesideNoField", "<link rel=stylesheet href=%OTHER/cors/plain.css>", kSpan, false, true },
    // A same-origin sheet in UTF-16, told by a byte order mark or by the
    // answer's charset alone: read as UTF-8 its dropped rule is noise.
    { "LinkedSheetUtf16ByMark", "<link rel=stylesheet href=utf16.css>", kField, true, false, "text/css" },
    { "LinkedSheetUtf16ByHeader", "<link rel=stylesheet href=utf16.css>", kField, true, false,
        "text/css; charset=utf-16le", true },
    { "OtherOriginUnreadSheetBesideAPasswordField", "<link rel=stylesheet href=%OTHER/cors/plain.css>",
        kSpanBesideAPassword, false, true },
    { "OtherOriginUnreadSheetBesideDiscWords", "<link rel=stylesheet href=%OTHER/cors/plain.css><style>ul { "
        "list-style: disc }</style>", kSpan, false, true },
};

QByteArray pageOf(const DiscsCase &row, const QByteArray &value, const QByteArray &otherOrigin)
{
    return "<!doctype html><html><head><title>start</title>" + QByteArray(row.head).replace("%OTHER/", otherOrigin)
        + "</head><body>"
        + QByteArray(row.body).replace("%VALUE%", value)
        + "<script>addEventListener('load', function () { var f = document.getElementById('f') || "
          "document.getElementById('h').shadowRoot.getElementById('f'); "
          "document.title = 'discs:' + getComputedStyle(f).getPropertyValue('-webkit-text-security'); "
          "})</script></body></html>";
}

// The has-sheet in UTF-16LE, after a byte order mark where asked.
QByteArray utf16Sheet(bool marked)
{
    QByteArray bytes = marked ? QByteArray("\xff\xfe", 2) : QByteArray();
    for (const QChar unit : QString::fromLatin1(kHasSheet)) {
        bytes += char(unit.unicode() & 0xff);
        bytes += char(unit.unicode() >> 8);
    }
    return bytes;
}

// Whether a current headless Chromium draws the case's field as discs;
// nullopt with no Chromium on the machine.
std::optional<bool> chromiumDrawsDiscs(const DiscsCase &row)
{
    if (row.noFileReference)
        return std::nullopt;
    const auto dom = chromiumDom({ { QStringLiteral("page.html"), pageOf(row, "REF1", QByteArray()) },
        { QStringLiteral("has.css"), kHasSheet }, { QStringLiteral("kept.css"), kKeptSheet },
        { QStringLiteral("unstored.css"), kKeptSheet }, { QStringLiteral("cors/plain.css"), kPlainSheet },
        { QStringLiteral("cors/kept.css"), kKeptSheet }, { QStringLiteral("utf16.css"), utf16Sheet(true) },
        { QStringLiteral("cors/has.css"), kHasSheet }, { QStringLiteral("cors/imp.css"), kImportSheet } });
    if (!dom)
        return std::nullopt;
    EXPECT_TRUE(dom->contains(QStringLiteral("<title>discs:"))) << dom->left(300).toStdString();
    return dom->contains(QStringLiteral("<title>discs:disc</title>"));
}

class PinsReadAsABrowserReadsUnreadDiscsGuiTest : public tandrel::test::WebCompanionFixture,
                                                  public ::testing::WithParamInterface<DiscsCase>
{
};

} // namespace

TEST_P(PinsReadAsABrowserReadsUnreadDiscsGuiTest, AFieldACurrentBrowserDrawsAsDiscsIsSecret)
{
    const DiscsCase &row = GetParam();
    if (const auto reference = chromiumDrawsDiscs(row)) {
        ASSERT_EQ(*reference, row.discs) << "what a current Chromium draws";
    }

    const QByteArray value = "Disc-" + QByteArray(row.name) + "-7601";
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/has.css"), { "text/css", kHasSheet, 0, -1, true });
    server.add(QStringLiteral("/kept.css"), { "text/css", kKeptSheet, 0, -1, true });
    server.add(QStringLiteral("/unstored.css"), { "text/css", kKeptSheet });
    server.add(QStringLiteral("/utf16.css"), { row.sheetType, utf16Sheet(!row.noFileReference), 0, -1, true });
    const QByteArray anyOrigin = "Access-Control-Allow-Origin: *\r\n";
    server.add(QStringLiteral("/cors/plain.css"), { "text/css", kPlainSheet, 0, -1, false, anyOrigin });
    server.add(QStringLiteral("/cors/kept.css"), { "text/css", kKeptSheet, 0, -1, false, anyOrigin });
    server.add(QStringLiteral("/cors/has.css"), { "text/css", kHasSheet, 0, -1, false, anyOrigin });
    server.add(QStringLiteral("/cors/imp.css"), { "text/css", kImportSheet, 0, -1, false, anyOrigin });
    server.add(QStringLiteral("/page.html"),
        { "text/html", pageOf(row, value, server.url(QStringLiteral("localhost"), QStringLiteral("/")).toUtf8()) });

    coordinator->startCaptureGeneric(SessionKind::workflow, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("/page.html")).toString()));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->page()->title().startsWith("discs:"); }, 20000));
    // Blurred by the mask once it has read the page's sheets.
    const QString field = QStringLiteral("(document.getElementById('f') || "
                                         "document.getElementById('h').shadowRoot.getElementById('f'))");
    // The field's own blur or the whole document's (past a shadow root's host).
    const auto blurred = [&] {
        return run(QStringLiteral("(function (e) { for (; e; e = e.parentElement || (e.parentNode || {}).host) { "
                                  "if (/blur/.test(e.style.filter)) return 'yes'; } return 'no'; })(%1)")
                .arg(field));
    };
    const bool secret = row.discs || row.unread;
    if (secret)
        EXPECT_TRUE(waitUntil([&] { return blurred() == QLatin1String("yes"); }, 20000)) << "shown sharp";
    else
        EXPECT_TRUE(waitUntil([&] { return blurred() == QLatin1String("no"); }, 20000)) << "blurred";

    // Pinned by a real click.
    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    QWidget *input = controller->webView()->focusProxy();
    QTest::mouseMove(input, QPoint(30, 25));
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(30, 25));
    const QDir pins(session.filePath(QStringLiteral("pins")));
    ASSERT_TRUE(waitUntil([&] { return !pins.entryList({ "pin-*.json" }, QDir::Files).isEmpty(); }, 20000));
    stopAndWait();
    const QString found = grepped(session.folder, QString::fromLatin1(value));
    if (secret)
        EXPECT_EQ(found.toStdString(), "");
    else
        EXPECT_TRUE(found.contains(QStringLiteral("pins/pin-"))) << "the plain field's value is kept: " << found.toStdString();
}

INSTANTIATE_TEST_SUITE_P(PinsReadAsABrowserReads, PinsReadAsABrowserReadsUnreadDiscsGuiTest,
    ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<DiscsCase> &info) { return std::string(info.param.name); });
