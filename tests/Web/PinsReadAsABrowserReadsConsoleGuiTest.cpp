#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Console lines recorded in a capture never carry the value of a field read
// as secret, in any form, whoever logged them: the page itself (split over
// arguments, encoded, changed in case, reversed, escaped), the engine's own
// warning about a value it cannot parse or an uncaught error quoting it, or
// Tandrel's page script (which causes no line quoting a value at all). A
// seeded walk makes pages of fields of every kind, secret by their type,
// purpose, style or a style rule the engine drops, or all plain; lines of an
// all-plain page, logged before any secret field was seen, are recorded.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

struct Field
{
    QByteArray markup;
    QByteArray value;
    bool secret;
    bool logged; // the page's own line quotes it (a number field's bad value reads as "")
};

const char *const kKinds[] = { "text", "password", "number", "email", "search", "tel", "url", "textarea", "editable" };
enum Secrecy { plain, byPurpose, byOneTimeCode, byStyle, bySheet, secrecies };

QByteArray token(QRandomGenerator &random, const char *prefix, int length)
{
    static const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QByteArray word(prefix);
    for (int i = 0; i < length; ++i)
        word += letters[random.bounded(int(sizeof letters) - 1)];
    return word;
}

// The forms a page may log a value in; Tandrel's record must hold none.
const char kLoggedForms[] = "[v, v.slice(0, 5), v.slice(5), btoa(v), v.toUpperCase(), encodeURIComponent(v), "
                            "v.split('').reverse().join(''), v.split('').map(function (c) { return '\\\\u00' "
                            "+ c.charCodeAt(0).toString(16); }).join('')]";
std::vector<QByteArray> loggedForms(const QByteArray &value)
{
    QByteArray reversed = value;
    std::reverse(reversed.begin(), reversed.end());
    QByteArray escaped;
    for (const char c : value)
        escaped += "\\\\u00" + QByteArray::number(uchar(c), 16);
    return { value, value.left(5), value.mid(5), value.toBase64(), value.toUpper(), QUrl::toPercentEncoding(value),
        reversed, escaped };
}

Field makeField(QRandomGenerator &random, int index, bool droppedRule)
{
    const QByteArray kind = kKinds[random.bounded(int(std::size(kKinds)))];
    const auto secrecy = Secrecy(random.bounded(int(secrecies)));
    const bool number = kind == "number";
    // A number field gets a value it cannot parse (the engine's warning
    // quotes it) or a number.
    const bool badNumber = number && random.bounded(2) == 0;
    const QByteArray value = number && !badNumber ? "7602" + QByteArray::number(100000 + random.bounded(800000))
                                                  : token(random, "Cv", 8);
    QByteArray attributes = "id=f" + QByteArray::number(index);
    switch (secrecy) {
    case plain:
        break;
    case byPurpose:
        attributes += " autocomplete=current-password";
        break;
    case byOneTimeCode:
        attributes += " autocomplete=one-time-code";
        break;
    case byStyle:
        attributes += " style=\"-webkit-text-security:disc\"";
        break;
    case bySheet:
        attributes += " class=discs";
        break;
    case secrecies:
        break;
    }
    Field field;
    field.value = value;
    field.logged = !badNumber;
    if (kind == "textarea")
        field.markup = "<textarea " + attributes + ">" + value + "</textarea>";
    else if (kind == "editable")
        field.markup = "<div contenteditable " + attributes + ">" + value + "</div>";
    else
        field.markup = "<input type=" + kind + " " + attributes + " value=\"" + value + "\">";
    // Any element asked for a secret holds one.
    const bool purposeCounts = true;
    field.secret = droppedRule || kind == "password"
        || (secrecy == byStyle || secrecy == bySheet || ((secrecy == byPurpose || secrecy == byOneTimeCode) && purposeCounts));
    return field;
}

class PinsReadAsABrowserReadsConsoleGuiTest : public tandrel::test::WebCompanionFixture
{
};

} // namespace

TEST_F(PinsReadAsABrowserReadsConsoleGuiTest, NoConsoleLineRecordsASecretValueInAnyForm)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    QRandomGenerator random(7602);
    std::vector<Field> all;
    coordinator->startCaptureGeneric(SessionKind::workflow, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    QFile events(session.filePath(QStringLiteral("events.jsonl")));
    const auto recorded = [&] {
        if (!events.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray text = events.readAll();
        events.close();
        return text;
    };
    const auto consoleLines = [&] { return int(recorded().count("\"web_console\"")); };
    for (int page = 0; page < 4; ++page) {
        // The first page holds plain fields only.
        const bool anySecret = page > 0;
        const bool droppedRule = page % 2 == 1;
        QByteArray body;
        QByteArray logs;
        int lines = 0;
        for (int i = 0; i < 8; ++i) {
            Field field = makeField(random, i, droppedRule);
            while (!anySecret && field.secret)
                field = makeField(random, i, false);
            // A space, so that encoding it changes it.
            if (field.logged && field.value.startsWith("Cv")) {
                field.markup.replace(field.value, field.value.left(6) + ' ' + field.value.mid(6));
                field.value.insert(6, ' ');
            }
            body += field.markup + "<br>";
            all.push_back(field);
            // A number field's bad value reads as "", which no line records.
            if (!field.logged)
                continue;
            logs += "var f = document.getElementById('f" + QByteArray::number(i) + "'); var v = "
                "'value' in f && f.localName !== 'div' ? f.value : f.textContent; "
                "console.log('field " + QByteArray::number(i) + ": ' + v); console.log(v.slice(0, 5), v.slice(5)); "
                + QByteArray(kLoggedForms) + ".forEach(function (form) { console.log(form); });";
            lines += 10;
        }
        // An uncaught error quoting a value.
        logs += "setTimeout(function () { JSON.parse(document.getElementById('f0').value || 'x'); });";
        lines += 1;
        const QByteArray html = "<!doctype html><html><head><title>p</title><style>.discs { -webkit-text-security: disc }"
            + QByteArray(droppedRule ? " body:has(input) .none { -webkit-text-security: disc }" : "")
            + "</style></head><body>" + body + "<script>" + logs + "</script></body></html>";
        const QString path = QStringLiteral("/p%1.html").arg(page);
        server.add(path, { "text/html", html });
        const int before = consoleLines();
        ASSERT_TRUE(load(server.url(path).toString()));
        ASSERT_TRUE(waitUntil([&] { return consoleLines() >= before + lines; }, 20000))
            << "page " << page << ": " << consoleLines() - before << " of " << lines << " lines";
        // The page pinned whole, while masked.
        controller->setPinningMode(true);
        ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        // A click while a cover is over the view reaches no page.
        ASSERT_TRUE(waitUntil([&] { return !controller->isChecking() && !controller->isCovered(); }, 20000))
            << "page " << page << " stays covered";
        QWidget *input = controller->webView()->focusProxy();
        const QDir pins(session.filePath(QStringLiteral("pins")));
        QTest::mouseMove(input, QPoint(700, 580));
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(700, 580));
        ASSERT_TRUE(waitUntil([&] { return pins.entryList({ "pin-*.json" }, QDir::Files).size() == page + 1; }, 20000)) << "page " << page;
        controller->setPinningMode(false);
        const int afterPin = consoleLines();
        run(QStringLiteral("console.log('after-pin-%1'); 1").arg(page));
        ASSERT_TRUE(waitUntil([&] { return consoleLines() > afterPin; }, 20000));
    }
    stopAndWait();
    const QByteArray text = recorded();
    int secrets = 0;
    for (const Field &field : all) {
        SCOPED_TRACE(field.markup.toStdString());
        if (field.secret) {
            ++secrets;
            for (const QByteArray &form : loggedForms(field.value)) {
                // A short run of digits may stand in a time anywhere in the record.
                if (form.size() < 10 && std::all_of(form.begin(), form.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    continue;
                EXPECT_FALSE(text.contains(form)) << "a secret value recorded as " << form.toStdString();
            }
        }
    }
    // Before any secret field was seen, a plain value is recorded as logged.
    for (int i = 0; i < 8; ++i) {
        if (all[size_t(i)].logged) {
            EXPECT_TRUE(text.contains(all[size_t(i)].value)) << "a plain value lost: " << all[size_t(i)].markup.toStdString();
        }
    }
    EXPECT_GT(secrets, 8);
    // Tandrel's own script quotes no value of any field.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_FALSE(line.contains("userscript:tandrel") && line.contains("cannot be parsed")) << line.toStdString();
}
