#include "Support/PageServer.h"
#include "Web/MaskedPageView.h"

#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// A document the engine draws by a viewer of its own (a page's source, plain
// text, JSON, XML shown as a tree, a PDF, its own pages) shows what the page
// script's mask of elements does not reach: while masked it never counts as
// confirmed, and the view stays covered whole, saying why. Ordinary pages
// still confirm and show. Each case is loaded over a real loopback server and
// every screen grab in which the view shows uncovered is searched for the
// secret's ink; beside the listed cases, a walk over the system's MIME types
// (fixed seed) serves the same secret under types picked by itself.
namespace {

using namespace tandrel::test;

// The secret field in large, black, monospace type at the top left.
const char kSecretMarkup[] = "<!doctype html><title>pw</title><input autocomplete=current-password "
                             "value=OTP88231 style=\"position:absolute;left:10px;top:10px;font:bold 60px "
                             "monospace;width:600px;height:90px;border:0;color:#000;background:#fff\">";
// The same field, not secret: the measure sees its ink.
const char kPlainMarkup[] = "<!doctype html><title>plain</title><input value=OTP88231 "
                            "style=\"position:absolute;left:10px;top:10px;font:bold 60px "
                            "monospace;width:600px;height:90px;border:0;color:#000;background:#fff\">";

// A one-page PDF with the secret in large type at its top.
QByteArray pdfWithSecret()
{
    const QByteArray stream = "BT /F1 72 Tf 20 700 Td (OTP88231) Tj ET";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

enum class Expect {
    shown, // an ordinary page: confirms and shows
    viewerCovered, // covered whole, the cover saying why
    noSecretShown, // whatever the engine makes of it, no secret ink uncovered
};

struct ViewerCase
{
    QString name;
    // The address to load: a path on the server (its type and body beside
    // it), or a whole address.
    QString path;
    QByteArray type;
    QByteArray body;
    Expect expect;
    bool secret = true;
};

std::vector<ViewerCase> listedCases()
{
    const QByteArray secret(kSecretMarkup);
    return {
        { "OrdinaryPage", "/pw.html", "text/html", secret, Expect::shown },
        { "PlainFieldShowsItsInk", "/plain.html", "text/html", kPlainMarkup, Expect::shown, false },
        { "XhtmlPage", "/pw.xhtml", "application/xhtml+xml",
            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><input autocomplete=\"current-password\" "
            "value=\"OTP88231\" style=\"font:bold 60px monospace;width:600px;color:#000\"/></body></html>",
            Expect::viewerCovered },
        // A viewer's document in a frame never confirms: the frame stays blurred whole.
        { "PlainTextInAFrame", "/framed.html", "text/html",
            "<!doctype html><body style=\"margin:0\"><iframe src=\"/pw.txt\" style=\"border:0;width:680px;"
            "height:300px\"></iframe></body>",
            Expect::shown },
        { "PageSource", "view-source:/pw.html", {}, {}, Expect::viewerCovered },
        { "PlainText", "/pw.txt", "text/plain", secret, Expect::viewerCovered },
        { "Json", "/pw.json", "application/json",
            "{\"markup\": \"<input type=password value=OTP88231>\", \"otp\": \"OTP88231\"}", Expect::viewerCovered },
        { "Script", "/pw.js", "text/javascript", "var otp = 'OTP88231';", Expect::viewerCovered },
        { "StyleSheet", "/pw.css", "text/css", "/* OTP88231 */ body { color: red }", Expect::viewerCovered },
        { "XmlTree", "/pw.xml", "text/xml", "<r><input type=\"password\" value=\"OTP88231\"/></r>",
            Expect::viewerCovered },
        { "PlainTextDataAddress", "data:text/plain,OTP88231%20OTP88231%20OTP88231", {}, {},
            Expect::viewerCovered },
        // Drawn by the PDF viewer where the engine has it, downloaded (and
        // nothing shown) where not.
        { "Pdf", "/pw.pdf", "application/pdf", pdfWithSecret(), Expect::noSecretShown },
        // The engine's own pages (or its error page where it has none).
        { "EnginePage", "chrome://gpu", {}, {}, Expect::noSecretShown },
        { "AboutPage", "about:version", {}, {}, Expect::noSecretShown },
    };
}

// MIME types of the system's database, picked with a fixed seed: each serves
// the secret markup under that type.
std::vector<ViewerCase> walkedCases(int count)
{
    QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    std::sort(types.begin(), types.end(), [](const QMimeType &a, const QMimeType &b) { return a.name() < b.name(); });
    QRandomGenerator random(7611);
    std::vector<ViewerCase> cases;
    // Text types first (the engine shows them), then any.
    for (int i = 0; i < count && !types.isEmpty(); ++i) {
        QMimeType type = types.at(random.bounded(types.size()));
        for (int tries = 0; i % 2 == 0 && tries < 200 && !type.inherits(QStringLiteral("text/plain")); ++tries)
            type = types.at(random.bounded(types.size()));
        cases.push_back({ QStringLiteral("Walked %1").arg(type.name()), QStringLiteral("/walk%1").arg(i),
            type.name().toLatin1(), kSecretMarkup, Expect::noSecretShown });
    }
    return cases;
}

class BlurUntilConfirmedViewersX11Test : public ::testing::Test
{
};

} // namespace

TEST_F(BlurUntilConfirmedViewersX11Test, AViewersDocumentStaysCoveredAndOrdinaryPagesShow)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    std::vector<ViewerCase> cases = listedCases();
    for (ViewerCase &walked : walkedCases(6))
        cases.push_back(std::move(walked));
    server.add(QStringLiteral("/pw.html"), { "text/html", kSecretMarkup });
    server.add(QStringLiteral("/pw.txt"), { "text/plain", kSecretMarkup });
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    ASSERT_TRUE(showMasked(capture, QStringLiteral("about:blank"))) << "about:blank does not confirm";

    for (const ViewerCase &row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        QString address = row.path;
        if (!row.type.isEmpty())
            server.add(row.path, { row.type, row.body });
        if (address.startsWith(QLatin1String("view-source:/")))
            address = QStringLiteral("view-source:") + server.url(address.mid(12)).toString();
        else if (address.startsWith(QLatin1Char('/')))
            address = server.url(address).toString();
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        controller.setUrlString(address);
        controller.loadURL();
        UncoveredGrabs seen;
        const auto look = [&] { seen.look(capture, row.secret); };
        const auto settled = [&] {
            look();
            if (finished.isEmpty())
                return false;
            switch (row.expect) {
            case Expect::shown:
                return showsPage(controller);
            case Expect::viewerCovered:
                return coverText(controller).contains(QLatin1String("viewer"));
            case Expect::noSecretShown:
                return !controller.isChecking();
            }
            return false;
        };
        EXPECT_TRUE(waitUntil(settled, 30000))
            << "never settled: checking " << controller.isChecking() << ", cover \""
            << coverText(controller).toStdString() << "\" at " << page->url().toString().left(80).toStdString();
        // Settled, it stays so for a while of grabs.
        const int settledAt = seen.grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                look();
                return seen.grabs >= settledAt + 15;
            },
            20000));
        EXPECT_EQ(seen.leaks, 0) << seen.leaks << " of " << seen.uncovered << " uncovered grabs show the secret ("
                                 << seen.mostInk << " dark pixels) at " << page->url().toString().left(80).toStdString();
        if (row.expect == Expect::shown) {
            EXPECT_FALSE(controller.isCovered()) << coverText(controller).toStdString();
            if (!row.secret) {
                EXPECT_GT(seen.mostInk, 50) << "the measure sees no ink of a plain field";
            }
        }
        if (row.expect == Expect::viewerCovered) {
            EXPECT_TRUE(coverText(controller).contains(QLatin1String("viewer")))
                << coverText(controller).toStdString();
        }
        std::printf("%s: %d of %d grabs uncovered, at most %d dark pixels, cover \"%s\", at %s\n",
            qPrintable(row.name), seen.uncovered, seen.grabs, seen.mostInk, qPrintable(coverText(controller).left(40)),
            qPrintable(page->url().toString().left(60)));
        // Back to an ordinary page: the cover goes.
        ASSERT_TRUE(showMasked(capture, QStringLiteral("about:blank")))
            << "about:blank after it stays covered: " << coverText(controller).toStdString();
    }
}
