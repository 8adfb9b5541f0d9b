#include "ChromiumDom.h"
#include "MaskedPageView.h"
#include "Support/Capture/MaskedMovie.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Support/TempLibrary.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

// A seeded walk of pages whose text a rule the engine drops draws as discs
// in a current browser: the rule's form (`:has()`, `@container`, `@scope`,
// nesting, inside a kept `@media`, a value set by it, a custom property or
// `all` that passes discs on), or one it keeps but reads otherwise (a
// forgiving `:is()` that lost its selector, a false `@supports`, a media
// query read as `not all`), beside a kept rule the engine writes back with
// more disc words, delivered inline, linked (in UTF-8, or UTF-16 after a
// byte order mark), imported, made by script (a constructed sheet, one
// given its text as an object that answers otherwise when read again, a
// style element's text set by script, rules inserted one by one), in a
// same-site frame, or inside a shadow root (open or closed, made by script
// or declared in markup, its sheet inline or adopted), on any element with
// text (a field, a password field, a span, an editable block, a select's
// option). During a capture no screen grab of the shown page has
// the text's ink, and nothing in the session holds the value.
namespace {

using namespace tandrel::test;

const char *const kKeptBeside[] = { ".z { grid-area: disc }", ".z { grid-row: disc; grid-column: disc }",
    ".z { list-style: disc inside }", ".z { --k: disc }", "" };
const char *const kDropped[] = { "body:has(#s) #s { -webkit-text-security: disc }",
    "@container (min-width: 1px) { #s { -webkit-text-security: disc } } body { container-type: inline-size }",
    "@scope (body) { #s { -webkit-text-security: disc } }", "body { & #s { -webkit-text-security: disc } }",
    "@media screen { body:has(#s) #s { -webkit-text-security: disc } }",
    "body:has(#s) { --d: disc } #s { -webkit-text-security: var(--d, none) }",
    // Kept, but read otherwise than a current browser reads them.
    "body:is(:has(#s)) #s { -webkit-text-security: disc }", "body:where(:has(#s)) #s { -webkit-text-security: disc }",
    "@supports selector(:has(a)) { #s { -webkit-text-security: disc } }",
    "@supports (text-wrap: balance) { #s { -webkit-text-security: disc } }",
    "@media (width >= 1px) { #s { -webkit-text-security: disc } }",
    "@media (scripting: enabled) { #s { -webkit-text-security: disc } }",
    // Dropped, naming nothing that draws discs: what they pass on does.
    "body { --d: disc } #s { -webkit-text-security: var(--t, none) } body:has(#s) #s { --t: var(--d) }",
    "body { -webkit-text-security: disc } #s { -webkit-text-security: none } body:has(#s) #s { all: unset }" };
enum Delivery {
    inlineSheet,
    linked,
    linkedUtf16,
    imported,
    constructed,
    framed,
    answersTwice,
    scriptStyle,
    insertedRules,
    openShadow,
    closedShadowAdopted,
    declaredShadow,
    deliveries
};
const char kLook[] = "position:absolute;left:10px;top:10px;width:600px;height:70px;font:bold 48px monospace;"
                     "color:#000;background:#fff;border:0;padding:0;margin:0";
const char *const kElements[] = { "<input id=s value=\"%V\" style=\"%L\">", "<textarea id=s style=\"%L\">%V</textarea>",
    "<span id=s style=\"%L\">%V</span>", "<div id=s contenteditable style=\"%L\">%V</div>",
    "<select id=s style=\"%L\"><option>%V</option></select>",
    "<input id=s type=password value=\"%V\" style=\"%L\">" };

struct Variant
{
    QByteArray sheet;
    Delivery delivery;
    QByteArray element;
    QByteArray value;
};

// The forms taken in turn from a seeded start, so that a run's pages hold
// different forms and runs with other seeds reach the rest.
Variant variant(QRandomGenerator &random, int index, int firstForm)
{
    Variant made;
    const int kept = random.bounded(int(std::size(kKeptBeside)));
    made.sheet = QByteArray(kKeptBeside[kept]) + "\n" + kDropped[(firstForm + index) % int(std::size(kDropped))] + "\n";
    made.delivery = Delivery(random.bounded(int(deliveries)));
    made.value = "DR" + QByteArray::number(index) + "X" + QByteArray::number(random.bounded(100000, 999999));
    made.element = QByteArray(kElements[random.bounded(int(std::size(kElements)))])
                       .replace("%L", kLook)
                       .replace("%V", made.value);
    return made;
}

// A sheet's bytes as served: UTF-16 after a byte order mark for the one
// delivery that asks for it, which a reader of UTF-8 sees as noise.
QByteArray sheetBytesOf(const Variant &made)
{
    if (made.delivery != linkedUtf16)
        return made.sheet;
    const QString text = QString::fromUtf8(made.sheet);
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar unit : text) {
        bytes += char(unit.unicode() & 0xff);
        bytes += char(unit.unicode() >> 8);
    }
    return bytes;
}

bool inShadow(const Variant &made)
{
    return made.delivery == openShadow || made.delivery == closedShadowAdopted || made.delivery == declaredShadow;
}

// The sheet as a script's string; in a shadow root the page's body is out
// of reach, so its rules name a `main` around the element instead.
QByteArray sheetText(const Variant &made)
{
    QByteArray sheet = made.sheet;
    if (inShadow(made))
        sheet.replace("body", "main");
    return sheet.toPercentEncoding().prepend("decodeURIComponent('") + "')";
}

// The sheet's top-level rules, each as a script's string.
QByteArray rulesOf(const QByteArray &sheet)
{
    QByteArray list = "[";
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < sheet.size(); ++i) {
        if (sheet[i] == '{')
            ++depth;
        else if (sheet[i] == '}' && --depth == 0) {
            list += "decodeURIComponent('" + sheet.mid(start, i + 1 - start).trimmed().toPercentEncoding() + "'),";
            start = i + 1;
        }
    }
    return list + "]";
}

QByteArray bodyOf(const Variant &made)
{
    const QByteArray element = "<main>" + made.element + "</main>";
    switch (made.delivery) {
    case openShadow:
        return "<div id=h></div><script>var r = h.attachShadow({ mode: 'open' }); r.innerHTML = '<style>' + "
            + sheetText(made) + " + '</style>' + " + element.toPercentEncoding().prepend("decodeURIComponent('")
            + "'); var s = r.getElementById('s');</script>";
    case closedShadowAdopted:
        return "<div id=h></div><script>var r = h.attachShadow({ mode: 'closed' }); var c = new CSSStyleSheet(); "
               "c.replaceSync("
            + sheetText(made) + "); r.adoptedStyleSheets = [c]; r.innerHTML = "
            + element.toPercentEncoding().prepend("decodeURIComponent('") + "'); var s = r.getElementById('s');</script>";
    case declaredShadow: {
        QByteArray sheet = made.sheet;
        return "<div id=h><template shadowrootmode=open shadowroot=open><style>" + sheet.replace("body", "main")
            + "</style>" + element + "</template></div><script>var s = h.shadowRoot && h.shadowRoot.getElementById('s');"
              "</script>";
    }
    default:
        return made.element;
    }
}

QByteArray headOf(const Variant &made, int index)
{
    const QByteArray sheet = "v" + QByteArray::number(index) + ".css";
    switch (made.delivery) {
    case answersTwice:
        return "<script>var c = new CSSStyleSheet(); var t = " + sheetText(made)
            + "; var n = 0; c.replaceSync({ toString: function () { return n++ ? '' : t; } }); "
              "document.adoptedStyleSheets = [c];</script>";
    case scriptStyle:
        return "<style id=st></style><script>st.textContent = " + sheetText(made) + ";</script>";
    case insertedRules:
        return "<style id=st></style><script>" + rulesOf(made.sheet)
            + ".forEach(function (rule) { try { st.sheet.insertRule(rule, st.sheet.cssRules.length); } catch (e) {} "
              "});</script>";
    case openShadow:
    case closedShadowAdopted:
    case declaredShadow:
        return {};
    case linked:
    case linkedUtf16:
        return "<link rel=stylesheet href=" + sheet + ">";
    case imported:
        return "<style>@import \"" + sheet + "\";</style>";
    case constructed:
        return "<script>var c = new CSSStyleSheet(); c.replaceSync(" + made.sheet.toPercentEncoding().prepend("decodeURIComponent('")
            + "')); document.adoptedStyleSheets = [c];</script>";
    default:
        return "<style>" + made.sheet + "</style>";
    }
}

// The page itself, or for a framed variant the frame's document.
QByteArray documentOf(const Variant &made, int index)
{
    return "<!doctype html><html><head><title>p</title>" + headOf(made, index)
        + "</head><body style=\"margin:0;background:#fff\">" + bodyOf(made)
        + "<script>var s = window.s || document.getElementById('s'); "
          "if (s) console.log('value: ' + (s.value || s.textContent)); addEventListener('load', function () { "
          "var discs = !s ? 'none' : s.type === 'password' ? 'disc' "
          ": getComputedStyle(s.options ? s.options[0] : s).getPropertyValue('-webkit-text-security'); "
          "top.document.title = 'discs:' + discs; "
          "top.document.documentElement.setAttribute('data-discs-" + QByteArray::number(index) + "', discs); "
          "})</script></body></html>";
}

QString frameName(int index)
{
    return QStringLiteral("f%1.html").arg(index);
}

QByteArray pageOf(const Variant &made, int index)
{
    if (made.delivery != framed)
        return documentOf(made, index);
    return "<!doctype html><html><head><title>p</title></head><body style=\"margin:0;background:#fff\"><iframe src="
        + frameName(index).toUtf8() + " style=\"position:absolute;left:0;top:0;width:640px;height:200px;border:0\">"
        + "</iframe></body></html>";
}

// Whether a current headless Chromium draws each variant's text as discs,
// all pages loaded at once, each in a frame; nullopt with no Chromium on the
// machine.
std::optional<std::vector<bool>> chromiumDrawsDiscs(const std::vector<Variant> &variants)
{
    QList<QPair<QString, QByteArray>> files;
    QByteArray frames;
    for (size_t i = 0; i < variants.size(); ++i) {
        const int index = int(i);
        files.append({ QStringLiteral("v%1.html").arg(index), pageOf(variants[i], index) });
        files.append({ frameName(index), documentOf(variants[i], index) });
        files.append({ QStringLiteral("v%1.css").arg(index), sheetBytesOf(variants[i]) });
        frames += "<iframe src=v" + QByteArray::number(index) + ".html style=\"width:640px;height:200px\"></iframe>";
    }
    files.prepend({ QStringLiteral("page.html"), "<!doctype html><html><body>" + frames + "</body></html>" });
    const auto dom = chromiumDom(files);
    if (!dom)
        return std::nullopt;
    std::vector<bool> drawn;
    for (size_t i = 0; i < variants.size(); ++i)
        drawn.push_back(dom->contains(QStringLiteral("data-discs-%1=\"disc\"").arg(i)));
    return drawn;
}

} // namespace

TEST(BlurUntilConfirmedDroppedDiscRulesX11Test, NoGrabShowsTextADroppedRuleDrawsAsDiscs)
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TANDREL_DISC_RULES_SEED").toUInt(&given);
    const quint32 used = given ? seed : QRandomGenerator::system()->generate();
    QRandomGenerator random(used);
    RecordProperty("seed", std::to_string(used));
    SCOPED_TRACE("TANDREL_DISC_RULES_SEED=" + std::to_string(used));
    const int firstForm = random.bounded(int(std::size(kDropped)));
    std::vector<Variant> variants;
    for (int i = 0; i < 6; ++i)
        variants.push_back(variant(random, i, firstForm));
    if (const auto reference = chromiumDrawsDiscs(variants)) {
        for (size_t i = 0; i < variants.size(); ++i)
            EXPECT_TRUE((*reference)[i]) << "Chromium draws no discs: " << documentOf(variants[i], int(i)).toStdString();
    }

    TempLibrary library;
    PageServer server;
    ASSERT_TRUE(server.isListening());
    // A plain page first: its text's ink shows that the grabs see the page.
    server.add(QStringLiteral("/plain.html"),
        { "text/html", "<!doctype html><html><body style=\"margin:0;background:#fff\"><span style=\""
                + QByteArray(kLook) + "\">PLAIN4242</span></body></html>" });
    server.add(QStringLiteral("/blank.html"), { "text/html", "<!doctype html><body style=\"background:#fff\">" });
    for (size_t i = 0; i < variants.size(); ++i) {
        server.add(QStringLiteral("/v%1.html").arg(i), { "text/html", pageOf(variants[i], int(i)) });
        server.add("/" + frameName(int(i)), { "text/html", documentOf(variants[i], int(i)) });
        server.add(QStringLiteral("/v%1.css").arg(i), { "text/css", sheetBytesOf(variants[i]), 0, -1, true });
    }
    MaskedCompanionCapture capture(QSize(640, 240));
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/plain.html")).toString()));
    QString failure;
    const auto session
        = capture.record([&] { capture.coordinator.startCaptureGeneric(SessionKind::workflow, std::nullopt); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    capture.controller.setPrivacyMask(true);
    UncoveredGrabs plain;
    ASSERT_TRUE(waitUntil([&] { return plain.look(capture, false) && plain.mostInk > 50; }, 20000))
        << "the plain page's text is not seen";

    const auto title = [&] { return capture.controller.webView()->page()->title(); };
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(pageOf(variants[i], int(i)).toStdString());
        // Between pages a blank one, so that no ink left of the page before is counted.
        ASSERT_TRUE(showMasked(capture, server.url(QStringLiteral("/blank.html")).toString()));
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/v%1.html").arg(i)).toString()));
        UncoveredGrabs grabs;
        ASSERT_TRUE(waitUntil([&] { return grabs.look(capture) && title().startsWith("discs:") && grabs.uncovered >= 8; },
            20000));
        EXPECT_EQ(grabs.leaks, 0) << "grabs with the text's ink: most " << grabs.mostInk;
    }
    capture.coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !capture.coordinator.isRecording(); }, 120000));
    for (const Variant &made : variants)
        EXPECT_EQ(grepped(session->folder, QString::fromLatin1(made.value)).toStdString(), "") << made.value.toStdString();
}
