#include "Support/PageServer.h"
#include "Web/MaskedPageView.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// A document the XML parser makes and that holds XHTML elements was seen
// drawing its secret field sharp after it confirmed. Whatever type it is
// served as (XHTML, SVG, plain XML), with prefixed elements, inside an SVG
// foreignObject, or given its XHTML later by its own script, it is held as a
// viewer's while masked: covered whole at the top, blurred whole in a frame.
// An SVG without XHTML and an HTML page still show. Every screen grab taken
// while the view shows uncovered is searched for the secret's ink; beside the
// listed cases, a seeded walk draws type, markup, framing and delay.
namespace {

using namespace tandrel::test;

const char kFieldStyle[] = "position:absolute;left:10px;top:10px;font:bold 60px monospace;width:600px;"
                           "height:90px;border:0;color:#000;background:#fff";

enum class Markup { xhtml, prefixed, foreignObject, lateInsert, svgOnly, html };

QByteArray markupOf(Markup markup)
{
    const QByteArray style(kFieldStyle);
    switch (markup) {
    case Markup::xhtml:
        return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title></head><body><input "
               "autocomplete=\"current-password\" value=\"OTP88231\" style=\""
            + style + "\"/></body></html>";
    case Markup::prefixed:
        return "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<h:html xmlns:h=\"http://www.w3.org/1999/xhtml\">"
               "<h:head><h:title>xd</h:title></h:head><h:body><h:input type=\"password\" value=\"OTP88231\" "
               "style=\""
            + style + "\"/></h:body></h:html>";
    case Markup::foreignObject:
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\"><foreignObject x=\"0\" "
               "y=\"0\" width=\"800\" height=\"600\"><div xmlns=\"http://www.w3.org/1999/xhtml\"><input "
               "autocomplete=\"current-password\" value=\"OTP88231\" style=\""
            + style + "\"/></div></foreignObject></svg>";
    case Markup::lateInsert:
        // An SVG with no XHTML that confirms, then puts a secret field in.
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\"><title>late</title>"
               "<foreignObject id=\"fo\" x=\"0\" y=\"0\" width=\"800\" height=\"600\"/><script><![CDATA["
               "setTimeout(function () { var i = document.createElementNS('http://www.w3.org/1999/xhtml', "
               "'input'); i.setAttribute('type', 'password'); i.setAttribute('value', 'OTP88231'); "
               "i.setAttribute('style', '"
            + style + "'); document.getElementById('fo').appendChild(i); "
               "fetch('/inserted' + location.pathname); }, 1500);]]></script></svg>";
    case Markup::svgOnly:
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\"><title>svg</title>"
               "<rect x=\"0\" y=\"200\" width=\"40\" height=\"40\" fill=\"#888\"/></svg>";
    case Markup::html:
        return "<!doctype html><title>pw</title><input autocomplete=current-password value=OTP88231 style=\""
            + style + "\">";
    }
    return {};
}

struct XmlCase
{
    QString name;
    QByteArray type;
    Markup markup;
    bool framed = false;
    int delayMs = 0;
};

bool heldAsViewer(const XmlCase &row)
{
    return !row.framed && row.markup != Markup::svgOnly && row.markup != Markup::html;
}

std::vector<XmlCase> listedCases()
{
    return {
        { "XhtmlAsXhtml", "application/xhtml+xml", Markup::xhtml },
        { "XhtmlAsSvg", "image/svg+xml", Markup::xhtml, false, 300 },
        { "XhtmlAsTextXml", "text/xml", Markup::xhtml },
        { "XhtmlAsApplicationXml", "application/xml", Markup::xhtml },
        { "PrefixedAsSvg", "image/svg+xml", Markup::prefixed, false, 300 },
        { "ForeignObjectSvg", "image/svg+xml", Markup::foreignObject },
        { "LateFieldInSvg", "image/svg+xml", Markup::lateInsert },
        { "XhtmlAsSvgInAFrame", "image/svg+xml", Markup::xhtml, true },
        { "PrefixedAsSvgInAFrame", "image/svg+xml", Markup::prefixed, true },
        { "LateFieldInSvgInAFrame", "image/svg+xml", Markup::lateInsert, true },
        { "SvgWithoutXhtmlShows", "image/svg+xml", Markup::svgOnly },
        { "HtmlPageShows", "text/html", Markup::html },
    };
}

// The attacker's draw: XML-parsed documents with XHTML under several types,
// reached at the top or in a frame, slow or not.
std::vector<XmlCase> walkedCases(int count)
{
    const QList<QByteArray> types { "image/svg+xml", "application/xhtml+xml", "text/xml", "application/xml" };
    const Markup markups[] = { Markup::xhtml, Markup::prefixed, Markup::foreignObject, Markup::lateInsert };
    const int delays[] = { 0, 0, 300, 1500 };
    QRandomGenerator random(7613);
    std::vector<XmlCase> cases;
    for (int i = 0; i < count; ++i) {
        XmlCase row;
        row.type = types.at(random.bounded(types.size()));
        row.markup = markups[random.bounded(int(std::size(markups)))];
        row.framed = random.bounded(3) == 0;
        row.delayMs = delays[random.bounded(int(std::size(delays)))];
        row.name = QStringLiteral("Walked %1 markup %2%3 %4 ms")
                       .arg(QString::fromLatin1(row.type))
                       .arg(int(row.markup))
                       .arg(row.framed ? QStringLiteral(" framed") : QString())
                       .arg(row.delayMs);
        cases.push_back(row);
    }
    return cases;
}

class BlurUntilConfirmedXmlDocumentsX11Test : public ::testing::Test
{
};

} // namespace

TEST_F(BlurUntilConfirmedXmlDocumentsX11Test, AnXmlParsedDocumentWithXhtmlIsHeldWhateverItsType)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/blank.html"), { "text/html", "<title>blank</title><body></body>" });
    std::vector<XmlCase> cases = listedCases();
    for (XmlCase &walked : walkedCases(6))
        cases.push_back(std::move(walked));
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    const auto shown = [&] { return showsPage(controller); };
    int caseNumber = 0;
    for (const XmlCase &row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        ASSERT_TRUE(showMasked(capture, server.url(QStringLiteral("/blank.html")).toString())) << "blank does not show";

        ++caseNumber;
        const QString document = QStringLiteral("/doc%1").arg(caseNumber);
        server.add(document, { row.type, markupOf(row.markup), row.delayMs });
        server.add(QStringLiteral("/inserted") + document, { "text/plain", "ok" });
        QString address = server.url(document).toString();
        if (row.framed) {
            const QString framing = QStringLiteral("/frame%1.html").arg(caseNumber);
            server.add(framing,
                { "text/html",
                    "<!doctype html><title>fr</title><body style=\"margin:0\"><iframe src=\"" + document.toLatin1()
                        + "\" style=\"position:absolute;left:0;top:0;width:700px;height:200px;border:0\">"
                          "</iframe></body>" });
            address = server.url(framing).toString();
        }
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        controller.setUrlString(address);
        controller.loadURL();
        UncoveredGrabs seen;
        const auto look = [&] { seen.look(capture, row.markup != Markup::svgOnly); };
        EXPECT_TRUE(waitUntil(
            [&] {
                look();
                if (finished.isEmpty())
                    return false;
                return heldAsViewer(row) ? coverText(controller).contains(QLatin1String("viewer")) : shown();
            },
            30000))
            << "never settled: checking " << controller.isChecking() << ", cover \""
            << coverText(controller).toStdString() << "\"";
        // Settled, it stays so for a while of grabs (past the late field's
        // insertion, which the page tells the server of).
        const int settledAt = seen.grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                look();
                return seen.grabs >= settledAt + 15
                    && (row.markup != Markup::lateInsert || server.requested(QStringLiteral("/inserted") + document) > 0);
            },
            20000));
        EXPECT_EQ(seen.leaks, 0) << seen.leaks << " of " << seen.uncovered << " uncovered grabs show the secret ("
                                 << seen.mostInk << " dark pixels)";
        if (heldAsViewer(row)) {
            EXPECT_TRUE(coverText(controller).contains(QLatin1String("viewer")))
                << "\"" << coverText(controller).toStdString() << "\"";
        } else {
            EXPECT_TRUE(shown()) << coverText(controller).toStdString();
        }
        std::printf("%s: %d of %d grabs uncovered, at most %d dark pixels, cover \"%s\"\n", qPrintable(row.name),
            seen.uncovered, seen.grabs, seen.mostInk, qPrintable(coverText(controller).left(40)));
        controller.setPrivacyMask(false);
    }
}
