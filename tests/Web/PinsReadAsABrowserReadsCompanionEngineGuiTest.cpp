#include "Browser/SecretFieldRule.h"
#include "Browser/SecretInputRedactor.h"
#include "Platform/SharedGlContext.h"
#include "Support/Capture/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <gtest/gtest.h>

#include <random>
#include <set>

// Pins loaded back in the engine the companion ships, which reads a `data:`
// URL's parameters its own way (an older Chromium than the one a current
// browser has: "base64" counts wherever it stands among them). A generator
// frames secrets in `data:` URLs spelled every way a page can (parameter
// order, case, blanks, duplicates, unknown ones) across holders, document
// types and nesting; every frame of the stored pins is searched for a secret
// field holding a value. The pages as written show each secret there, which
// is also what says every frame has been read.
namespace {

using tandrel::test::waitUntil;

const char kXhtml[] = "http://www.w3.org/1999/xhtml";

// Every document, in every frame, says what its secret fields hold.
const char kReporter[] = R"((function () {
    function report() {
        var values = [];
        (function walk(root) {
            root.querySelectorAll(%SELECTOR%).forEach(function (e) {
                var v = typeof e.value === 'string' ? e.value : e.textContent;
                if (v) values.push(v);
            });
            root.querySelectorAll('*').forEach(function (e) { if (e.shadowRoot) walk(e.shadowRoot); });
        })(document);
        console.log('tandrel-fields ' + JSON.stringify(values));
    }
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', report);
    else report();
})();)";

class FieldReadingPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    std::set<QString> values;

protected:
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        static const QString mark = QStringLiteral("tandrel-fields ");
        if (!message.startsWith(mark))
            return;
        for (const QJsonValue value : QJsonDocument::fromJson(message.mid(mark.size()).toUtf8()).array())
            values.insert(value.toString());
    }
};

struct Case
{
    QByteArray secret;
    QByteArray html;
    bool shownAsWritten = true; // the page as written shows the secret (what says its frames were read)
};

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_random(seed)
    {
    }

    Case next(int index)
    {
        Case c;
        c.secret = "QWSEC" + QByteArray::number(index) + "X";
        const int type = pick(3);
        const QByteArray input = "<input type='password' value='" + c.secret + "'/>";
        QByteArray document;
        QByteArray mediaType;
        if (type == 0) {
            document = pick(2) ? "<p>Sign in</p>" + input
                               : "<form><input autocomplete=current-password value=" + c.secret + "></form>";
            mediaType = pick(2) ? "text/html" : "TEXT/HTML";
        } else if (type == 1) {
            document = "<html xmlns='" + QByteArray(kXhtml) + "'><body>"
                + (pick(2) ? input
                           : "<h:input xmlns:h='" + QByteArray(kXhtml) + "' type='password' value='"
                            + c.secret + "'/>")
                + "</body></html>";
            mediaType = "application/xhtml+xml";
        } else {
            document = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='60'><foreignObject "
                       "width='300' "
                       "height='60'><div xmlns='"
                + QByteArray(kXhtml) + "'>" + input + "</div></foreignObject></svg>";
            mediaType = "image/svg+xml";
        }
        QByteArray url = "data:" + mediaType + parameters() + "," + document.toBase64();
        // Once in a while one more data: document around it.
        if (pick(3) == 0)
            url = "data:text/html" + parameters() + ","
                + QByteArray("<p>outer</p><iframe src=\"" + url + "\"></iframe>").toBase64();
        c.html = holding(url);
        return c;
    }

    // A wide-character (UTF-16 or UTF-32) body under a charset label: one no
    // browser knows, however near a real one (the engine ignores it and
    // takes the body for UTF-16 by its XML declaration), or a real one.
    Case nextWide(int index)
    {
        Case c;
        c.secret = "QWSEC" + QByteArray::number(index) + "W";
        static const QList<QByteArray> unknown = { "windows-1259", "iso-8859-99", "iso-8859-", "cp1259",
            "iso8859-0", "windows-125", "ISO-8859-1x", "utf-88", "x-user-defined2" };
        static const QList<QByteArray> known = { "windows-1252", "iso-8859-1", "utf-8", "UTF-16LE" };
        const bool real = pick(4) == 0;
        const QByteArray label = real ? known[pick(known.size())] : unknown[pick(unknown.size())];
        const int width = pick(5) == 0 ? 4 : 2;
        const bool bigEndian = pick(2);
        QByteArray body;
        for (char ch : QByteArray("<?xml version=\"1.0\"?><input type=password value=" + c.secret + ">")) {
            QByteArray unit(width, '\0');
            unit[bigEndian ? width - 1 : 0] = ch;
            body += unit;
        }
        c.html = holding(pick(2) ? "data:text/html;charset=" + label + ";base64," + body.toBase64()
                                 : "data:text/html;charset=" + label + "," + body.toPercentEncoding());
        c.shownAsWritten = !real && width == 2;
        return c;
    }

private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // Spellings the engine reads as base64: "base64" anywhere, in any case,
    // with blanks, twice, among charsets and parameters of no meaning; and
    // the plain ones.
    QByteArray parameters()
    {
        static const QList<QByteArray> spellings = { ";base64", ";charset=utf-8;base64",
            ";base64;charset=utf-8", ";BASE64;x=y", ";charset;base64;q", "; base64 ;", ";BaSe64",
            ";base64;base64", ";x=y;base64", "; charset=UTF-8 ;Base64;name=a",
            ";base64 ;charset=utf-8;charset=iso-8859-1", ";;base64;", ";base64=;base64" };
        return spellings[pick(spellings.size())];
    }

    QByteArray holding(const QByteArray &url)
    {
        switch (pick(6)) {
        case 0:
            return "<div>framed</div><iframe src=\"" + url + "\" width=400></iframe>";
        case 1:
            return "<object data=\"" + url + "\" width=400 height=100></object>";
        case 2:
            return "<embed src=\"" + url + "\" width=400 height=100>";
        case 3:
            return "<iframe srcdoc=\"<p>inner</p><iframe src='" + url + "'></iframe>\"></iframe>";
        case 4:
            return "<iframe srcdoc=\"<meta http-equiv=refresh content='0;url=" + url + "'>\"></iframe>";
        default:
            return "<iframe src=\"data:text/html,"
                + QByteArray("<iframe src=\"" + url + "\"></iframe>").toPercentEncoding() + "\"></iframe>";
        }
    }

    std::mt19937 m_random;
};

// Each page in a file of its own, and one page that frames them all.
QUrl writePages(const QString &folder, const QList<QByteArray> &pages)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    QByteArray index = "<!DOCTYPE html><title>pins</title>";
    for (int i = 0; i < pages.size(); ++i) {
        const QString name = QStringLiteral("pin-%1.html").arg(i);
        QFile file(QDir(folder).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pages[i]);
        index += "<iframe src=\"" + name.toUtf8() + "\" width=420 height=140></iframe>\n";
    }
    QFile file(QDir(folder).filePath(QStringLiteral("index.html")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(index);
    return QUrl::fromLocalFile(file.fileName());
}

// Loads the stored pins of `cases`, then the pages as written, and fails
// on any secret the pins show.
void readBack(QWebEngineProfile &profile, const QString &folder, const QList<Case> &cases)
{
    QList<QByteArray> written;
    QList<QByteArray> stored;
    for (const Case &c : cases) {
        written << c.html;
        stored << SecretInputRedactor::redact(QString::fromUtf8(c.html)).toUtf8();
    }

    // The stored pins first, so that by the time the written pages have
    // shown every secret the pins have had as long to show theirs.
    FieldReadingPage storedPage(&profile);
    bool storedLoaded = false;
    QObject::connect(&storedPage, &QWebEnginePage::loadFinished, [&](bool) { storedLoaded = true; });
    storedPage.load(writePages(QDir(folder).filePath(QStringLiteral("stored")), stored));
    ASSERT_TRUE(waitUntil([&] { return storedLoaded; }, 60000)) << "the stored pins did not load";

    FieldReadingPage writtenPage(&profile);
    writtenPage.load(writePages(QDir(folder).filePath(QStringLiteral("written")), written));
    const auto allShown = [&] {
        return std::all_of(cases.begin(), cases.end(), [&](const Case &c) {
            return !c.shownAsWritten || writtenPage.values.count(QString::fromUtf8(c.secret)) > 0;
        });
    };
    if (!waitUntil(allShown, 60000)) {
        for (const Case &c : cases) {
            if (c.shownAsWritten && !writtenPage.values.count(QString::fromUtf8(c.secret)))
                ADD_FAILURE() << "the engine does not show, as written: " << c.html.toStdString();
        }
        FAIL() << "the pages as written must show every secret";
    }

    // A field the redaction blanked says [REDACTED]; no other value is shown.
    for (const QString &value : storedPage.values) {
        EXPECT_TRUE(QString(value).remove(QStringLiteral("[REDACTED]")).trimmed().isEmpty())
            << "a pin shows " << value.toStdString();
        for (int i = 0; i < cases.size(); ++i) {
            if (value.contains(QString::fromUtf8(cases[i].secret)))
                ADD_FAILURE() << "the engine shows a secret from the pin of " << cases[i].html.toStdString()
                              << "\nstored as " << stored[i].toStdString();
        }
    }
}

} // namespace

TEST(PinsReadAsABrowserReadsCompanionEngine, NoStoredPinShowsASecretInAnyFrame)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // As the companion starts the engine.
    SharedGlContext::ensure();
    QWebEngineProfile profile;
    QWebEngineScript reporter;
    reporter.setName(QStringLiteral("fields"));
    reporter.setSourceCode(QString::fromLatin1(kReporter).replace(QStringLiteral("%SELECTOR%"),
        QString::fromUtf8(
            QJsonDocument(QJsonArray { SecretFieldRule::cssSelector() }).toJson(QJsonDocument::Compact))
            + QStringLiteral("[0]")));
    reporter.setInjectionPoint(QWebEngineScript::DocumentReady);
    reporter.setWorldId(QWebEngineScript::ApplicationWorld);
    reporter.setRunsOnSubFrames(true);
    profile.scripts()->insert(reporter);

    // A fixed seed; more of them, each read on its own, when asked for (not in CI).
    const int extraSeeds = qEnvironmentVariableIntValue("TANDREL_PIN_SEEDS");
    int made = 0;
    for (int seed = 0; seed <= extraSeeds; ++seed) {
        Generator generator(0x5eed0076u + unsigned(seed));
        QList<Case> cases;
        for (int i = 0; i < 36; ++i)
            cases << generator.next(made++);
        for (int i = 0; i < 12; ++i)
            cases << generator.nextWide(made++);
        ASSERT_NO_FATAL_FAILURE(readBack(profile, work.filePath(QString::number(seed)), cases))
            << "seed " << seed;
    }
}
