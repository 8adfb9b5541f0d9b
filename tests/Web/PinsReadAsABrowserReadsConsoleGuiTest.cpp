#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <vector>

// Console lines recorded in a capture never quote the value of a field read
// as secret, whoever logged them: the page itself, the engine's own warning
// about a value it cannot parse, or Tandrel's page script (which causes no
// line quoting a value at all). A seeded walk makes pages of fields of every
// kind, secret by their type, purpose, style or a style rule the engine
// drops, or plain, each logged by the page as it is parsed, before the page
// script has read a field; a plain one's value is recorded.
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

TEST_F(PinsReadAsABrowserReadsConsoleGuiTest, NoConsoleLineRecordsASecretValue)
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
    for (int page = 0; page < 4; ++page) {
        const bool droppedRule = page % 2 == 1;
        QByteArray body;
        QByteArray logs;
        for (int i = 0; i < 8; ++i) {
            const Field field = makeField(random, i, droppedRule);
            body += field.markup + "<br>";
            logs += "var f = document.getElementById('f" + QByteArray::number(i) + "'); console.log('field "
                + QByteArray::number(i) + ": ' + ('value' in f && f.localName !== 'div' ? f.value : f.textContent));";
            all.push_back(field);
        }
        const QByteArray done = "done-" + QByteArray::number(page);
        const QByteArray html = "<!doctype html><html><head><title>p</title><style>.discs { -webkit-text-security: disc }"
            + QByteArray(droppedRule ? " body:has(input) .none { -webkit-text-security: disc }" : "")
            + "</style></head><body>" + body + "<script>" + logs + "console.log('" + done
            + "');</script></body></html>";
        const QString path = QStringLiteral("/p%1.html").arg(page);
        server.add(path, { "text/html", html });
        ASSERT_TRUE(load(server.url(path).toString()));
        ASSERT_TRUE(waitUntil([&] { return recorded().contains(done); }, 20000)) << "page " << page;
        // The page pinned whole, while masked.
        controller->setPinningMode(true);
        ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        const QDir pins(session.filePath(QStringLiteral("pins")));
        QTest::mouseMove(input, QPoint(700, 580));
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(700, 580));
        ASSERT_TRUE(waitUntil([&] { return pins.entryList({ "pin-*.json" }, QDir::Files).size() == page + 1; }, 20000));
        controller->setPinningMode(false);
        run(QStringLiteral("console.log('after-pin-%1'); 1").arg(page));
        ASSERT_TRUE(waitUntil([&] { return recorded().contains("after-pin-" + QByteArray::number(page)); }, 20000));
    }
    stopAndWait();
    const QByteArray text = recorded();
    int secrets = 0;
    for (const Field &field : all) {
        SCOPED_TRACE(field.markup.toStdString());
        if (field.secret) {
            ++secrets;
            EXPECT_FALSE(text.contains(field.value)) << "a secret value recorded";
        } else if (field.logged) {
            EXPECT_TRUE(text.contains(field.value)) << "a plain value lost";
        }
    }
    EXPECT_GT(secrets, 8);
    // Tandrel's own script quotes no value of any field.
    for (const QByteArray &line : text.split('\n'))
        EXPECT_FALSE(line.contains("userscript:tandrel") && line.contains("cannot be parsed")) << line.toStdString();
}
