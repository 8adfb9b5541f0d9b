#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/BrowserPin.h"
#include "Support/ProcessEnd.h"
#include "Web/WebReportScrubber.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <random>

// Every text field of a pin is read from its redacted markup, never as the
// page gave it. A generator makes secret holders (editable elements in every
// spelling, selects, option groups, list boxes, outputs, fields drawn as
// discs) asked for a secret by every autocomplete word in mixed case and
// with the words that may go before it, each inside a wrapper that is what
// gets pinned. Headless Chromium confirms that the page shows each secret
// (the wrapper's innerText holds it, or the field is drawn as discs); the
// pin stored from the wrapper's markup and that innerText holds none of
// them, in any field, by either path a pin takes.
namespace {

const QString kChromium = QStringLiteral("/usr/lib/chromium/chromium");

struct Variant
{
    QString secret;
    QString html; // the wrapper
    bool drawnAsDiscs = false; // shown by the browser as discs, not as text
};

QString mixedCase(const QString &word, std::mt19937 &random)
{
    QString result = word;
    for (QChar &c : result) {
        if (c.isLetter() && random() % 2)
            c = c.toUpper();
    }
    return result;
}

QList<Variant> generated(unsigned seed, int count)
{
    std::mt19937 random(seed);
    const QStringList tokens { "current-password", "new-password", "one-time-code", "cc-number", "cc-csc",
        "cc-exp", "cc-exp-month", "cc-exp-year" };
    const QStringList before { "", "section-pay ", "billing ", "shipping ", "username ", "section-x billing " };
    const QStringList wrappers { "<div style=\"padding:20px\">%1</div>", "<section><p>Account</p>%1</section>",
        "<form><fieldset><legend>Pay</legend>%1</fieldset></form>", "<td>%1</td>",
        "<ul><li>first</li><li>%1</li></ul>", "<label>Code %1</label>" };
    QList<Variant> variants;
    for (int i = 0; i < count; ++i) {
        const QString secret = QStringLiteral("TXSECRET%1Q").arg(1000 + i);
        const QString ask = QStringLiteral("autocomplete=\"%1%2\"")
                                .arg(before[random() % before.size()], mixedCase(tokens[random() % tokens.size()], random));
        QString holder;
        bool discs = false;
        switch (random() % 12) {
        case 0:
            holder = QStringLiteral("<div contenteditable %1>%2</div>").arg(ask, secret);
            break;
        case 1:
            holder = QStringLiteral("<span contenteditable=\"\" %1>%2</span>").arg(ask, secret);
            break;
        case 2:
            holder = QStringLiteral("<span CONTENTEDITABLE=true %1>%2</span>").arg(ask, secret);
            break;
        case 3:
            holder = QStringLiteral("<label contenteditable=plaintext-only %1>%2</label>").arg(ask, secret);
            break;
        case 4:
            holder = QStringLiteral("<select %1><option>pick</option><option selected>%2</option></select>")
                         .arg(ask, secret);
            break;
        case 5:
            holder = QStringLiteral("<select %1><optgroup label=g><option>%2</option></optgroup></select>")
                         .arg(ask, secret);
            break;
        case 6:
            holder = QStringLiteral("<select multiple size=3 %1><option>a</option><option>%2</option></select>")
                         .arg(ask, secret);
            break;
        case 7:
            holder = QStringLiteral("<p %1>%2</p>").arg(ask, secret);
            break;
        case 8:
            holder = QStringLiteral("<div contenteditable %1><b>x</b><i>%2</i></div>").arg(ask, secret);
            break;
        case 9:
            holder = QStringLiteral("<output %1>%2</output>").arg(ask, secret);
            break;
        case 10: {
            // Drawn as discs: a value a pin must not keep.
            const QStringList styles { "-webkit-text-security:disc", "-WEBKIT-TEXT-SECURITY : circle !important",
                "color:red;-webkit-text-security:/* x */square", "-webkit-text-security:disc;color:blue" };
            holder = QStringLiteral("<input style=\"%1\" value=\"%2\">").arg(styles[random() % styles.size()], secret);
            discs = true;
            break;
        }
        default:
            // Text drawn as discs in an editable element (its innerText is
            // discs too): its text must go as well.
            holder = QStringLiteral("<div contenteditable style=\"-webkit-text-security:disc\">%1</div>").arg(secret);
            discs = true;
            break;
        }
        variants << Variant { secret, wrappers[random() % wrappers.size()].arg(holder), discs };
    }
    return variants;
}

// For each wrapper, as headless Chromium reads the page: its innerText, and
// whether any field in it is drawn as discs.
QList<QPair<QString, bool>> readByTheBrowser(const QTemporaryDir &work, const QList<Variant> &variants)
{
    QString page = QStringLiteral("<!DOCTYPE html><body>");
    for (int i = 0; i < variants.size(); ++i)
        page += QStringLiteral("<div id=w%1>%2</div>\n").arg(i).arg(variants[i].html);
    // The readings go into the document, which the browser prints.
    page += QStringLiteral(
        "<script>var out = []; for (var i = 0; i < %1; ++i) { var w = document.getElementById('w' + i).firstElementChild;"
        " var discs = Array.from(w.querySelectorAll('*')).concat([w]).some(function (e) {"
        " return getComputedStyle(e).getPropertyValue('-webkit-text-security') !== 'none'; });"
        " out.push([w.innerText, discs]); }"
        " var pre = document.createElement('pre'); pre.id = 'readings'; pre.textContent = JSON.stringify(out);"
        " document.body.appendChild(pre);</script></body>")
                .arg(variants.size());
    const QString path = work.filePath(QStringLiteral("holders.html"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(page.toUtf8());
    file.close();

    QProcess browser;
    browser.setProgram(kChromium);
    browser.setArguments({ "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
        "--disable-sync", "--user-data-dir=" + work.filePath(QStringLiteral("profile")), "--dump-dom",
        QUrl::fromLocalFile(path).toString() });
    browser.start();
    if (!browser.waitForFinished(120000)) {
        tandrel::test::endProcess(browser);
        ADD_FAILURE() << "the browser did not print the page";
        return {};
    }
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("<pre id=\"readings\">(.*)</pre>"), QRegularExpression::DotMatchesEverythingOption)
              .match(dom);
    if (!match.hasMatch()) {
        ADD_FAILURE() << "no readings in what the browser printed: " << dom.left(2000).toStdString();
        return {};
    }
    QString json = match.captured(1);
    json.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    json.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QList<QPair<QString, bool>> readings;
    for (const QJsonValue value : QJsonDocument::fromJson(json.toUtf8()).array())
        readings << qMakePair(value.toArray().at(0).toString(), value.toArray().at(1).toBool());
    return readings;
}

} // namespace

TEST(PinsReadAsABrowserReadsText, NoTextFieldOfAPinHoldsWhatTheBrowserShowsOfASecret)
{
    ASSERT_TRUE(QFile::exists(kChromium)) << "Chromium is installed by scripts/install-deps.sh";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QList<Variant> variants = generated(76, 48);
    const QList<QPair<QString, bool>> readings = readByTheBrowser(work, variants);
    ASSERT_EQ(readings.size(), variants.size());

    for (int i = 0; i < variants.size(); ++i) {
        const Variant &variant = variants[i];
        const std::string what = variant.html.toStdString();
        // The browser shows the secret: as text, or in a field drawn as discs.
        if (variant.drawnAsDiscs)
            EXPECT_TRUE(readings[i].second) << "not drawn as discs: " << what;
        else
            EXPECT_TRUE(readings[i].first.contains(variant.secret)) << "not in the browser's text: " << what;

        // The in-app companion's pin, as the page script reports it (the
        // page's own text offered too), and the extension's.
        const QJsonObject payload { { "url", "http://127.0.0.1/p" }, { "title", "Pay" }, { "tagName", "div" },
            { "selector", "div#w" }, { "role", "" }, { "ariaName", "" }, { "outerHTML", variant.html },
            { "visibleText", readings[i].first } };
        const QByteArray stored = QJsonDocument(WebReportScrubber::scrub(payload)).toJson(QJsonDocument::Compact);
        EXPECT_FALSE(stored.contains(variant.secret.toUtf8())) << what << "\nstored as " << stored.toStdString();

        BrowserPin pin;
        pin.outerHTML = variant.html;
        pin.visibleText = readings[i].first;
        pin.title = QStringLiteral("Pay");
        const QByteArray byExtension = QJsonDocument(BrowserArtifactRedactor::sanitize(pin, QStringLiteral("p.json")).toJson())
                                           .toJson(QJsonDocument::Compact);
        EXPECT_FALSE(byExtension.contains(variant.secret.toUtf8()))
            << what << "\nstored as " << byExtension.toStdString();
    }
}

// What is not secret is read as a browser reads it: the pin's text is the
// markup's, line by line, entities decoded, scripts and styles left out.
TEST(PinsReadAsABrowserReadsText, ThePinTextIsTheTextOfItsMarkup)
{
    const struct
    {
        const char *html;
        const char *text;
    } cases[] = {
        { "<button>Save <b>draft</b></button>", "Save draft" },
        { "<div><p>Total:  $42.00</p><p>Tax &amp; fees</p></div>", "Total: $42.00\nTax & fees" },
        { "<div>Hi<script>var s='x'</script><style>p{}</style> there</div>", "Hi there" },
        { "<select><option>One</option><option>Two</option></select>", "One\nTwo" },
        { "<div><input type=password value=S3CR3T>Sign in</div>", "Sign in" },
        { "<p style=\"-webkit-text-security:none\">Shown</p>", "Shown" },
    };
    for (const auto &c : cases) {
        const QJsonObject scrubbed = WebReportScrubber::scrub({ { "outerHTML", c.html }, { "visibleText", "page" } });
        EXPECT_EQ(scrubbed.value("visibleText").toString(), QString::fromUtf8(c.text)) << c.html;
    }
    // No markup: no text, whatever the page said.
    EXPECT_FALSE(WebReportScrubber::scrub({ { "visibleText", "S3CR3T" } }).contains("visibleText"));
}
