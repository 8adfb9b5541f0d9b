#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/BrowserCompanionService.h"
#include "Browser/SecretInputRedactor.h"
#include "Support/CompanionSession.h"
#include "Support/DecodedText.h"
#include "Support/Grepped.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

// A frame, object or embed whose document is a `data:` URL: its form is read
// decoded, percent-encoded or base64, as the browser shows it, and no secret
// of it reaches a stored pin; a data: document no browser can decode is
// blanked whole; what is no document (an image) or no secret stays as written.
namespace {

using tandrel::test::answersToEach;
using tandrel::test::everythingDecoded;
using tandrel::test::libraryText;
using tandrel::test::grepped;
using tandrel::test::pinAndClickFrames;
using tandrel::test::recordInto;

QByteArray percentAll(const QByteArray &html)
{
    return html.toPercentEncoding();
}

// Only what a URL cannot hold as it stands: the browser reads the rest raw.
QByteArray percentSome(const QByteArray &html)
{
    return html.toPercentEncoding("<>=/");
}

// ASCII text as UTF-16 or UTF-32 bytes, in either order.
QByteArray wide(const QByteArray &ascii, int width, bool bigEndian)
{
    QByteArray bytes;
    for (char c : ascii) {
        QByteArray unit(width, '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        bytes += unit;
    }
    return bytes;
}

// A frame whose body is a wide-character document the engine may find by
// its XML declaration, under `label`.
QByteArray wideFrame(const QByteArray &label, int width, bool bigEndian, const QByteArray &secret)
{
    return "<iframe src=\"data:text/html;charset=" + label + ","
        + percentAll(wide("<?xml version=\"1.0\"?><input type=password value=" + secret + ">", width, bigEndian))
        + "\"></iframe>";
}

struct DataUrlCase
{
    const char *name;
    QByteArray html;
    const char *secret; // gone from the answer, in every decoding; null when the text stays as it is
    const char *kept; // still in the answer
    const char *alsoSecret = nullptr; // a second secret the case holds, gone as well
};

QList<DataUrlCase> cases()
{
    return {
        { "percentEncoded", R"(<div><iframe src="data:text/html,%3Cinput%20type%3Dpassword%20value%3DDu-1201%3E"></iframe></div>)",
            "Du-1201", "<iframe src=" },
        { "base64", "<iframe src=\"data:text/html;base64," + QByteArray("<input type=password value=Du-1202>").toBase64() + "\"></iframe>",
            "Du-1202", ";base64," },
        { "base64WithBlanksNoPadding",
            "<iframe src=\"data:text/html; base64 ,"
                + QByteArray("<form><input autocomplete=current-password value=Du-1203></form>").toBase64().replace("=", "").insert(8, "\n  ")
                + "\"></iframe>",
            "Du-1203", "base64" },
        { "schemeInCapitalsAndAttributeReferences",
            R"(<iframe SRC='DATA:Text/HTML;Charset=UTF-8,&#x25;3Cinput type&#x25;3D"password" value&#x25;3D"Du-1204"&#x25;3E'></iframe>)",
            "Du-1204", "Text/HTML;Charset=UTF-8," },
        { "partlyEncoded", R"(<iframe src="data:text/html,<input type%3Dpassword value=Du-1205>"></iframe>)", "Du-1205",
            "data:text/html," },
        { "tabInsideTheScheme", "<iframe src=\"da&#9;ta:text/html," + percentAll("<input type=password value=Du-1206>") + "\"></iframe>",
            "Du-1206", "<iframe" },
        { "objectAndEmbed",
            "<object data=\"data:text/html," + percentAll("<input type=password value=Du-1207>")
                + "\"></object><embed type=text/html src=\"data:text/html;base64,"
                + QByteArray("<input type=password value=Du-1208>").toBase64() + "\">",
            "Du-1207", "<object data=", "Du-1208" },
        { "svgForeignObject",
            "<iframe src=\"data:image/svg+xml,"
                + percentAll("<svg xmlns='http://www.w3.org/2000/svg'><foreignObject><input xmlns='http://www.w3.org/1999/xhtml' type='password' value='Du-1209'/></foreignObject></svg>")
                + "\"></iframe>",
            "Du-1209", "image/svg+xml" },
        { "dataUrlInsideSrcdoc",
            "<iframe srcdoc=\"<p>outer</p><iframe src=&quot;data:text/html," + percentAll("<input type=password value=Du-1210>")
                + "&quot;></iframe>\"></iframe>",
            "Du-1210", "outer" },
        { "dataUrlInsideDataUrl",
            "<iframe src=\"data:text/html;base64,"
                + ("<h1>outer</h1><iframe src=\"data:text/html," + percentAll("<input type=password value=Du-1211>") + "\"></iframe>")
                      .toBase64()
                + "\"></iframe>",
            "Du-1211", "<iframe src=" },
        { "srcdocInsideDataUrl",
            "<iframe src=\"data:text/html," + percentAll("<iframe srcdoc='<input type=password value=Du-1212>'></iframe>") + "\"></iframe>",
            "Du-1212", "<iframe src=" },
        { "fragmentAfterTheDocument",
            "<iframe src=\"data:text/html," + percentAll("<input type=password value=Du-1213>") + "#<input type=password value=Du-1214>\"></iframe>",
            "Du-1213", "<iframe src=", "Du-1214" },
        // No browser shows these as documents: blanked whole.
        { "badBase64", "<iframe src=\"data:text/html;base64,PGlucHV0IHR5cGU9cGFzc3dvcmQgdmFsdWU9RHUtMTIxNT4*\"></iframe>",
            "PGlucHV0IHR5cGU9cGFzc3dvcmQgdmFsdWU9RHUtMTIxNT4", "[REDACTED]" },
        { "utf16Document",
            "<iframe src=\"data:text/html;charset=utf-16le,"
                + percentAll(QByteArray::fromRawData(reinterpret_cast<const char *>(u"<input type=password value=Du-1216>"), 70))
                + "\"></iframe>",
            "%00D%00u", "[REDACTED]" },
        { "noComma", R"(<iframe src="data:text/html;charset=Du-1217"></iframe>)", "Du-1217", "[REDACTED]" },
        // A label no browser knows, however near a real one, is ignored by
        // the browser, which then takes the body for UTF-16; no label
        // excuses NUL bytes.
        { "utf16UnderANearMissLabel", wideFrame("windows-1259", 2, false, "Du-1219"), "D%00u%00-%001%002%001%009",
            R"(src="[REDACTED]")" },
        { "utf16UnderAnUnknownNumber", wideFrame("iso-8859-99", 2, true, "Du-1220"), "D%00u%00-%001%002%002%000",
            R"(src="[REDACTED]")" },
        { "utf16UnderALabelPrefix", wideFrame("ISO-8859-", 2, false, "Du-1221"), "D%00u%00-%001%002%002%001",
            R"(src="[REDACTED]")" },
        { "utf16UnderCp1259", wideFrame("cp1259", 2, true, "Du-1222"), "D%00u%00-%001%002%002%002",
            R"(src="[REDACTED]")" },
        { "utf16UnderARealLabel", wideFrame("windows-1252", 2, false, "Du-1223"), "D%00u%00-%001%002%002%003",
            "charset=windows-1252,%5BREDACTED%5D" },
        { "utf32UnderUtf8", wideFrame("utf-8", 4, true, "Du-1224"), "D%00%00%00u%00%00%00-", "charset=utf-8,%5BREDACTED%5D" },
        // Read as ISO-2022-JP the escape vanishes and "<" starts a tag; read
        // as bytes the "<" is text, no tag holds the escape and none declares a charset.
        { "escapeBeforeTheTag", R"(<iframe src="data:text/html,%3C%1B(Binput%20type%3Dpassword%20value%3DDu-1218%3E"></iframe>)",
            "Du-1218", "%5BREDACTED%5D" },
        // What is no secret, or no document, stays as written.
        { "textFieldKept", R"(<iframe src="data:text/html,%3Cinput%20type%3Dtext%20value%3DDu-keep-2201%3E"></iframe>)", nullptr,
            "Du-keep-2201" },
        { "imageKept", "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">",
            nullptr, "iVBORw0KGgo" },
        { "badBase64ImageKept", R"(<img src="data:image/png;base64,Du-keep-2203*">)", nullptr, "Du-keep-2203" },
        { "plainTextKept", R"(<iframe src="data:text/plain,%3Cinput%20type%3Dpassword%20value%3DDu-keep-2204%3E"></iframe>)",
            nullptr, "Du-keep-2204" },
    };
}

QList<const char *> secretsOf(const DataUrlCase &c)
{
    QList<const char *> secrets;
    for (const char *secret : { c.secret, c.alsoSecret }) {
        if (secret)
            secrets << secret;
    }
    return secrets;
}

void expectBlanked(const DataUrlCase &c, const QString &answer, const QString &html)
{
    if (c.secret) {
        for (const char *secret : secretsOf(c))
            EXPECT_FALSE(everythingDecoded(answer).contains(QString::fromUtf8(secret)))
                << c.name << ": " << secret << " in " << answer.toStdString();
        EXPECT_TRUE(everythingDecoded(answer).contains(QStringLiteral("[REDACTED]")))
            << c.name << ": " << answer.toStdString();
    } else {
        EXPECT_EQ(answer, html) << c.name;
    }
    EXPECT_TRUE(answer.contains(QString::fromUtf8(c.kept))) << c.name << ": " << answer.toStdString();
}

TEST(DataUrlPins, FramedDataDocumentsAreReadDecoded)
{
    for (const DataUrlCase &c : cases()) {
        const QString html = QString::fromUtf8(c.html);
        // The test's own decoder must see the secret before: otherwise it proves nothing.
        if (c.secret && !QByteArray(c.name).startsWith("utf16") && !QByteArray(c.name).startsWith("noComma")) {
            for (const char *secret : secretsOf(c))
                EXPECT_TRUE(everythingDecoded(html).contains(QString::fromUtf8(secret))) << c.name << ": " << secret;
        }
        expectBlanked(c, SecretInputRedactor::redact(html), html);
        expectBlanked(c, *BrowserArtifactRedactor::sanitizeText(html, 40000), html);
    }
}

// A blanked data: document is still the frame's document: written back
// encoded as it came, the rest of it unchanged.
TEST(DataUrlPins, TheDocumentIsWrittenBackEncodedAsItCame)
{
    const QByteArray inner = "<p>Sign in</p><input type=password value=Du-1301>";
    const QByteArray blanked = "<p>Sign in</p><input type=password value=[REDACTED]>";
    const QString percent = SecretInputRedactor::redact(
        QString::fromUtf8("<b>x</b><iframe src=\"data:text/html," + percentAll(inner) + "\" title=t></iframe>"));
    const QString head = QStringLiteral("<b>x</b><iframe src=\"data:text/html,");
    const QString tail = QStringLiteral("\" title=t></iframe>");
    ASSERT_TRUE(percent.startsWith(head) && percent.endsWith(tail)) << percent.toStdString();
    const QString written = percent.mid(head.size(), percent.size() - head.size() - tail.size());
    EXPECT_EQ(QByteArray::fromPercentEncoding(written.toUtf8()), blanked);
    EXPECT_FALSE(written.contains(QRegularExpression(QStringLiteral("[<>\"'&#\\s]")))) << written.toStdString();

    const QString base64 = SecretInputRedactor::redact(
        QString::fromUtf8("<iframe src=\"data:text/html;base64," + inner.toBase64() + "\"></iframe>"));
    EXPECT_EQ(base64.toStdString(),
        "<iframe src=\"data:text/html;base64," + blanked.toBase64().toStdString() + "\"></iframe>");
}

// Every secret field spelling in every encoding, attribute and nesting a
// page may use: none survives any decoding of the answer.
TEST(DataUrlPins, EverySpellingInEveryEncodingIsBlanked)
{
    const QList<QByteArray> forms = { "<input type=password value=%1>", "<input TYPE='PassWord' value='%1'>",
        "<form><input autocomplete=\"current-password\" value=\"%1\"></form>", "<input autocomplete=one-time-code value=%1>",
        "<input value=%1 autocomplete=cc-number>", "<input type=password value=%1" };
    const QList<std::pair<const char *, std::function<QByteArray(const QByteArray &)>>> encodings = {
        { "percentAll", [](const QByteArray &b) { return "data:text/html," + percentAll(b); } },
        { "percentSome", [](const QByteArray &b) { return "data:text/html," + percentSome(b); } },
        { "base64", [](const QByteArray &b) { return "data:text/html;base64," + b.toBase64(); } },
        { "base64Unpadded",
            [](const QByteArray &b) { return "data:text/html;charset=utf-8;base64," + b.toBase64(QByteArray::OmitTrailingEquals); } },
        { "xhtml", [](const QByteArray &b) { return "data:application/xhtml+xml," + percentAll(b); } },
    };
    const QList<QByteArray> holders = { "<iframe src=\"%1\"></iframe>", "<iframe src='%1' title=x></iframe>", "<object data=\"%1\"></object>",
        "<embed src=\"%1\">" };
    int count = 0;
    for (int f = 0; f < forms.size(); ++f) {
        for (const auto &[encodingName, encode] : encodings) {
            for (int h = 0; h < holders.size(); ++h) {
                for (int depth = 0; depth < 3; ++depth) {
                    const QByteArray secret = "Dz-" + QByteArray::number(++count) + "-q";
                    QByteArray document = QString::fromUtf8(forms[f]).arg(QString::fromUtf8(secret)).toUtf8();
                    QByteArray html;
                    for (int level = 0; level <= depth; ++level) {
                        QByteArray url = encode(document);
                        if (QByteArray(holders[h]).contains('\''))
                            url.replace('\'', "%27");
                        html = QString::fromUtf8(holders[h]).arg(QString::fromUtf8(url)).toUtf8();
                        document = "<h1>level</h1>" + html;
                    }
                    const QString answer = SecretInputRedactor::redact(QString::fromUtf8(html));
                    const QString decoded = everythingDecoded(answer);
                    EXPECT_TRUE(everythingDecoded(QString::fromUtf8(html)).contains(QString::fromUtf8(secret)));
                    EXPECT_FALSE(decoded.contains(QString::fromUtf8(secret)))
                        << "form " << f << ", " << encodingName << ", holder " << h << ", depth " << depth << ": "
                        << answer.toStdString();
                    EXPECT_TRUE(decoded.contains(QStringLiteral("[REDACTED]"))) << answer.toStdString();
                }
            }
        }
    }
}

// The same pins through the companion socket, as the extension sends them:
// no secret in any file of the library, in any decoding; kept values kept.
TEST(DataUrlPins, CompanionSocketPinsOfDataDocumentsKeepNoSecret)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tdl-XXXXXX"));
    QTemporaryDir library;
    ASSERT_TRUE(dir.isValid() && library.isValid());
    const QString session = library.filePath(QStringLiteral("sessions/S1"));
    const QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service(socketPath);
    service.start();
    recordInto(service, QStringLiteral("S1"), session);

    QList<QByteArray> frames;
    int index = 0;
    for (const DataUrlCase &c : cases())
        frames << pinAndClickFrames(index, QStringLiteral("div"), QStringLiteral("DIV"), c.html);
    for (const QString &answer : answersToEach(socketPath, frames))
        EXPECT_EQ(answer, QStringLiteral("stored"));
    ASSERT_EQ(service.evidenceAdmission().outstandingWorkCount("S1"), 0);

    const QString stored = libraryText(library.path());
    for (const DataUrlCase &c : cases()) {
        if (c.secret) {
            for (const char *secret : secretsOf(c)) {
                EXPECT_EQ(grepped(library.path(), QString::fromUtf8(secret)), QString()) << c.name << ": " << secret;
                EXPECT_FALSE(stored.contains(QString::fromUtf8(secret))) << c.name << ": " << secret;
            }
        } else {
            EXPECT_TRUE(grepped(library.path(), QString::fromUtf8(c.kept)).contains(QStringLiteral("browser/pins/")))
                << c.name << " keeps its value in the pin";
        }
    }
}

} // namespace
