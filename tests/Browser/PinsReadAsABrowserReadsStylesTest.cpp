#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/SecretFieldRule.h"
#include "Browser/SecretInputRedactor.h"
#include "Support/ProcessEnd.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <random>
#include <set>

// An image drawn from SVG paints the fields of its foreignObject with their
// values, and style sheets load such images (url(), image-set(), @import,
// a <link>'s data: sheet) behind CSS escapes, comments and encodings. The
// stored pins are drawn by headless Chromium: each SVG colours its field red
// while the field holds the secret, so a red cell is a secret drawn.
namespace {

const QString kChromium = QStringLiteral("/usr/lib/chromium/chromium");
constexpr int kCellWidth = 240;
constexpr int kCellHeight = 80;
constexpr int kColumns = 4;

QByteArray svgDrawing(const QByteArray &secret, const QByteArray &field)
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='40'><foreignObject width='200' "
           "height='40'><div xmlns='http://www.w3.org/1999/xhtml'><style>input[value='"
        + secret + "']{background:#ff0000 !important}</style><input " + field + " value='" + secret
        + "' style='width:190px;height:30px;border:0'/></div></foreignObject></svg>";
}

QByteArray attributeEscaped(const QByteArray &value)
{
    QByteArray escaped = value;
    escaped.replace('&', "&amp;").replace('"', "&quot;");
    return escaped;
}

// Makes pages whose style draws a secret field from an SVG image: holders
// (style attribute, <style>, a <link>'s or an @import's data: sheet, the
// same inside srcdoc and data: frames, image elements) x encodings (percent,
// every byte percent-encoded, base64, as written) x CSS escapes and comments
// x the properties that paint an image.
class StyleGenerator
{
public:
    explicit StyleGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    int pick(int count) { return int(m_random() % unsigned(count)); }

    QByteArray page(const QByteArray &secret)
    {
        static const QList<QByteArray> fields = { "type='password'", "autocomplete='one-time-code'",
            "autocomplete='current-password'", "autocomplete='cc-csc'" };
        const QByteArray url = svgUrl(svgDrawing(secret, fields[pick(int(fields.size()))]));
        switch (pick(10)) {
        case 0:
            return "<div class=c style=\"" + attributeEscaped(declarations(cssUrl(url))) + "\"></div>";
        case 1:
            return styled(sheet(cssUrl(url)));
        case 2:
            return inMode(
                typedSheetUrl(sheet(cssUrl(url))), "<link rel=stylesheet href=\"%1\"><div class=c></div>");
        case 3:
            return "<link rel=stylesheet href=\"data:text/css,"
                + sheet(cssUrl(url)).toPercentEncoding().replace("d", "%64") + "\"><div class=c></div>";
        case 4:
            // Imported from a <style> or from a linked sheet.
            if (pick(2))
                return inMode(typedSheetUrl(sheet(cssUrl(url))),
                    "<style>@import " + cssEscaped("url") + "(\"%1\");</style><div class=c></div>");
            return inMode("data:text/css,@import%20url(%22"
                    + typedSheetUrl(sheet(cssUrl(url))).toPercentEncoding() + "%22);",
                "<link rel=stylesheet href=\"%1\"><div class=c></div>");
        case 5:
            return "<iframe width=220 height=60 srcdoc=\"" + attributeEscaped(styled(sheet(cssUrl(url))))
                + "\"></iframe>";
        case 6:
            return "<iframe width=220 height=60 src=\"data:text/html,"
                + styled(sheet(cssUrl(url))).toPercentEncoding() + "\"></iframe>";
        case 7:
            return "<img src=\"" + attributeEscaped(url) + "\">";
        case 8:
            return "<picture><source srcset=\"" + attributeEscaped(QByteArray(url).replace(" ", "%20"))
                + "\"><img src=none.png></picture>";
        default:
            return "<svg width=200 height=40><image width=200 height=40 href=\"" + attributeEscaped(url)
                + "\"/></svg>";
        }
    }

private:
    // A sheet's data: address of any type: a page in quirks mode (a pin, an
    // element with no doctype) applies a sheet whatever its type says.
    QByteArray typedSheetUrl(const QByteArray &sheet)
    {
        static const QList<QByteArray> types = { "text/css", "text/plain", "", "text/html",
            "application/octet-stream", "TEXT/PLAIN;x=1", "text/xml", "text/plain;charset=utf-8" };
        const QByteArray type = types[pick(int(types.size()))];
        return pick(2) ? "data:" + type + ";base64," + sheet.toBase64()
                       : "data:" + type + "," + sheet.toPercentEncoding();
    }

    // The markup with the address in place of %1, in quirks mode (no doctype
    // or an old one) or, for a sheet typed as CSS, in standards mode too.
    QByteArray inMode(const QByteArray &address, const QByteArray &markup)
    {
        static const QList<QByteArray> doctypes
            = { "", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", "<!DOCTYPE html>" };
        const bool css = address.startsWith("data:text/css");
        return doctypes[pick(css ? 3 : 2)] + QByteArray(markup).replace("%1", address);
    }

    QByteArray svgUrl(const QByteArray &svg)
    {
        static const QList<QByteArray> types
            = { "image/svg+xml", "IMAGE/SVG+XML", "image/svg+xml;charset=utf-8", "image/svg+xml;x=1" };
        const QByteArray type = types[pick(int(types.size()))];
        switch (pick(4)) {
        case 0:
            return "data:" + type + "," + svg.toPercentEncoding("/:= ");
        case 1: {
            QByteArray all = "data:" + type + ",";
            for (char c : svg)
                all += "%" + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
            return all;
        }
        case 2:
            return "data:" + type + ";base64," + svg.toBase64();
        default:
            return "data:" + type + "," + QByteArray(svg).replace("'", "%27").replace('#', "%23");
        }
    }

    // A CSS escape for one of the first letters, or none.
    QByteArray cssEscaped(const QByteArray &text)
    {
        const int at = pick(text.size() + 2);
        if (at >= text.size())
            return text;
        return text.left(at) + "\\" + QByteArray::number(uchar(text[at]), 16) + " " + text.mid(at + 1);
    }

    QByteArray cssUrl(const QByteArray &url)
    {
        const QByteArray quote = pick(2) ? "\"" : "'";
        QByteArray quoted = url;
        quoted.replace(quote, "\\" + quote);
        const QByteArray comment = pick(2) ? "/* x */" : "";
        if (pick(4) == 0)
            return comment + "image-set(" + quote + cssEscaped(quoted) + quote + " 1x)";
        return comment + cssEscaped("url") + "(" + quote + cssEscaped(quoted) + quote + ")";
    }

    QByteArray declarations(const QByteArray &image)
    {
        static const QList<QByteArray> properties
            = { "background", "background-image", "list-style-image", "border-image-source", "cursor" };
        const QByteArray property = properties[pick(int(properties.size()))];
        QByteArray declared = "width:200px;height:40px;display:block;" + property + ":" + image;
        if (property == "cursor")
            declared += ",auto;background:" + image;
        if (property == "list-style-image")
            declared += ";display:list-item;list-style-position:inside";
        if (property == "border-image-source")
            declared += ";border-style:solid;border-width:40px";
        return declared;
    }

    QByteArray sheet(const QByteArray &image)
    {
        if (pick(5) == 0)
            return "div.c{width:200px;height:40px} div.c::before{display:block;content:" + image + "}";
        return "div.c{" + declarations(image) + "}";
    }

    static QByteArray styled(const QByteArray &sheet)
    {
        return "<style>" + sheet + "</style><div class=c></div>";
    }

    std::mt19937 m_random;
};

// The cells of a grid of pages in which Chromium drew red.
// Draws every page of every set in one browser, each in a cell of one
// screenshot, and gives for each set the indexes of its pages drawn red.
QList<std::set<int>> cellsDrawnRed(const QString &folder, const QList<QList<QByteArray>> &sets)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    QByteArray index
        = "<!DOCTYPE html><body style='margin:0;width:" + QByteArray::number(kColumns * kCellWidth) + "px'>";
    QList<std::pair<int, int>> cells; // (set, page) of each cell in turn
    for (int set = 0; set < sets.size(); ++set) {
        for (int i = 0; i < sets[set].size(); ++i) {
            const QString name = QStringLiteral("pin-%1-%2.html").arg(set).arg(i);
            QFile file(QDir(folder).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("<body style='margin:0'>" + sets[set][i] + "</body>");
            index += "<iframe src='" + name.toUtf8()
                + "' style='border:0;width:" + QByteArray::number(kCellWidth)
                + "px;height:" + QByteArray::number(kCellHeight) + "px;display:block;float:left'></iframe>";
            cells.append({ set, i });
        }
    }
    QFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index);
    file.close();

    const int rows = int((cells.size() + kColumns - 1) / kColumns);
    const QString profile = QDir(folder).filePath(QStringLiteral("profile"));
    const QString shot = QDir(folder).filePath(QStringLiteral("drawn.png"));
    // Drawn once every frame of the grid has settled, by the browser that
    // reads the pins' fields.
    QProcess reader;
    reader.start(QStringLiteral("python3"),
        { QStringLiteral(TANDREL_TEST_FIXTURES "/Web/secret_fields_in_frames.py"), kChromium,
            SecretFieldRule::cssSelector(), profile,
            QStringLiteral("%1x%2=%3=%4")
                .arg(kColumns * kCellWidth)
                .arg(rows * kCellHeight)
                .arg(shot, QUrl::fromLocalFile(file.fileName()).toString()) });
    QList<std::set<int>> red(sets.size());
    if (!reader.waitForFinished(180000)) {
        tandrel::test::endProcess(reader);
        ADD_FAILURE() << "the browser did not finish drawing the pins";
        return red;
    }
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QImage image(shot);
    EXPECT_FALSE(image.isNull()) << "no screenshot";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.red() > 230 && colour.green() < 30 && colour.blue() < 30) {
                const int cell = (y / kCellHeight) * kColumns + x / kCellWidth;
                if (cell < cells.size())
                    red[cells[cell].first].insert(cells[cell].second);
            }
        }
    }
    return red;
}

struct StyleCase
{
    QByteArray secret;
    QByteArray html;
};

// The pages a person found drawing a secret from a stored pin.
QList<StyleCase> listedStyleCases()
{
    const QByteArray svg = svgDrawing("CSSEC1", "type='password'");
    const QByteArray percent = svg.toPercentEncoding("/:= ");
    const QByteArray sheet
        = "div.c{width:200px;height:40px;background:url(\"data:image/svg+xml," + percent + "\")}";
    return {
        { "CSSEC1",
            "<div style=\"width:200px;height:40px;background:url('\\64 ata:image/svg+xml,"
                + QByteArray(percent).replace("'", "%27") + "')\"></div>" },
        { "CSSEC1", "<style>" + sheet + "</style><div class=c></div>" },
        { "CSSEC1",
            "<link rel=stylesheet href=\"data:text/css;base64," + sheet.toBase64()
                + "\"><div class=c></div>" },
        { "CSSEC1",
            "<style>@import url(\"data:text/css;base64," + sheet.toBase64()
                + "\");</style><div class=c></div>" },
        { "CSSEC1",
            "<iframe srcdoc=\"<link rel=stylesheet href='data:text/css;base64," + sheet.toBase64()
                + "'><div class=c></div>\"></iframe>" },
        { "CSSEC1",
            "<iframe src=\"data:text/html,"
                + ("<style>" + sheet + "</style><div class=c></div>").toPercentEncoding() + "\"></iframe>" },
        // A sheet typed as anything but CSS, applied all the same in a pin without a doctype.
        { "CSSEC1",
            "<link rel=stylesheet href=\"data:text/plain;base64," + sheet.toBase64()
                + "\"><div class=c></div>" },
        { "CSSEC1",
            "<link rel=stylesheet href=\"data:;base64," + sheet.toBase64() + "\"><div class=c></div>" },
        { "CSSEC1",
            "<link rel=stylesheet href=\"data:text/html;base64," + sheet.toBase64()
                + "\"><div class=c></div>" },
        { "CSSEC1",
            "<style>@import url(\"data:text/plain," + sheet.toPercentEncoding()
                + "\");</style><div class=c></div>" },
    };
}

} // namespace

// The listed pages, at the level of the stored text: the encoded drawing is
// gone from every pin, and style that draws no markup is kept as written.
TEST(PinsReadAsABrowserReads, StyleThatDrawsAnSvgImageIsBlanked)
{
    for (const StyleCase &c : listedStyleCases()) {
        const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(c.html)).toUtf8();
        EXPECT_NE(stored, c.html) << c.html.toStdString();
        EXPECT_FALSE(stored.contains("foreignObject") || stored.contains("%3CforeignObject")
            || stored.contains("PHN2Z"))
            << c.html.toStdString() << "\nstored as " << stored.toStdString();
    }
    const QList<QByteArray> kept = {
        "<div style=\"background:url(data:image/png;base64,iVBORw0KGgo=)\">keepme</div>",
        "<style>div{background:url('/a.png')}/* keepme */</style>",
        "<link rel=stylesheet href=\"data:text/css,div%7Bcolor:red%7D\"><p>keepme</p>",
        "<style>@import url(\"data:text/css;base64,ZGl2e2NvbG9yOnJlZH0=\");</style><p>keepme</p>",
        "<p title=\"metadata: keepme\" style=\"color:red\">keepme</p>",
    };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

// The generated pages and the listed ones, drawn by the browser as written
// (nearly all draw their secret: the generator proves something) and from
// both kinds of stored pin (none may).
TEST(PinsReadAsABrowserReads, NoStoredStyleDrawsASecretField)
{
    ASSERT_TRUE(QFile::exists(kChromium)) << "Chromium is installed by scripts/install-deps.sh";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    QList<StyleCase> cases = listedStyleCases();
    const int listed = int(cases.size());
    // A fixed sample of the generator: every holder, encoding and painter
    // turns up in it, and one browser draws it.
    StyleGenerator generator(0x5eed0076u);
    for (int i = 0; i < 32; ++i) {
        const QByteArray secret
            = "CSG" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        cases << StyleCase { secret, generator.page(secret) };
    }
    // Every pin is drawn as stored (the extension's only where it differs
    // from the in-app one); as written, the listed pages and every second
    // generated one, enough to show that the generator makes pages the
    // browser draws. Fewer cells, fewer frames for the browser to make.
    QList<int> writtenCases;
    QList<QByteArray> written;
    QList<QByteArray> stored;
    QList<QByteArray> storedByTheExtension;
    QList<int> extensionCases;
    QList<QByteArray> differentByTheExtension;
    for (int i = 0; i < cases.size(); ++i) {
        if (i < listed || (i - listed) % 2 == 0) {
            writtenCases << i;
            written << cases[i].html;
        }
        stored << SecretInputRedactor::redact(QString::fromUtf8(cases[i].html)).toUtf8();
        storedByTheExtension
            << BrowserArtifactRedactor::sanitizeText(QString::fromUtf8(cases[i].html), 40000)->toUtf8();
        if (storedByTheExtension[i] != stored[i]) {
            extensionCases << i;
            differentByTheExtension << storedByTheExtension[i];
        }
    }
    const QList<std::set<int>> drawn
        = cellsDrawnRed(work.filePath(QStringLiteral("pins")), { written, stored, differentByTheExtension });
    ASSERT_EQ(drawn.size(), 3);
    std::set<int> drawnAsWritten;
    for (int cell : drawn[0])
        drawnAsWritten.insert(writtenCases[cell]);
    for (int i = 0; i < listed; ++i)
        EXPECT_TRUE(drawnAsWritten.count(i)) << "the browser does not draw " << cases[i].html.toStdString();
    EXPECT_GE(int(drawnAsWritten.size()), int(writtenCases.size()) * 3 / 4)
        << "the generator makes too few pages the browser draws";
    for (int i : writtenCases) {
        if (!drawnAsWritten.count(i))
            std::cout << "not drawn by the browser as written: " << cases[i].html.left(300).toStdString()
                      << "\n";
    }

    const std::set<int> &drawnFromPins = drawn[1];
    std::set<int> drawnFromExtensionPins;
    for (int cell : drawn[2])
        drawnFromExtensionPins.insert(extensionCases[cell]);
    for (int i : drawnFromPins)
        ADD_FAILURE() << "drawn from the pin of " << cases[i].html.toStdString() << "\nstored as "
                      << stored[i].toStdString();
    for (int i : drawnFromExtensionPins)
        ADD_FAILURE() << "drawn from the extension's pin of " << cases[i].html.toStdString() << "\nstored as "
                      << storedByTheExtension[i].toStdString();
}
