#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/SecretFieldRule.h"
#include "Browser/SecretInputRedactor.h"
#include "Support/ProcessEnd.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

// A browser differential: framed secrets made by a generator (holders, URL
// schemes, encodings, document types, nesting, refreshes, javascript: URLs,
// entities and namespaces) are pinned, and what the stored pins show is read
// back by headless Chromium in every frame it renders. The pages as written
// show each secret in a secret field (else the case proves nothing); the
// stored pins show none.
namespace {

const QString kChromium = QStringLiteral("/usr/lib/chromium/chromium");
const char kXhtml[] = "http://www.w3.org/1999/xhtml";

enum class DocumentType { html, xhtml, svg, xml };

struct Document
{
    QByteArray markup;
    DocumentType type = DocumentType::html;
};

QByteArray mediaTypeOf(DocumentType type)
{
    switch (type) {
    case DocumentType::html:
        return "text/html";
    case DocumentType::xhtml:
        return "application/xhtml+xml";
    case DocumentType::svg:
        return "image/svg+xml";
    case DocumentType::xml:
        return "text/xml";
    }
    return "text/html";
}

QByteArray attributeEscaped(const QByteArray &value)
{
    QByteArray escaped = value;
    escaped.replace('&', "&amp;").replace('"', "&quot;");
    return escaped;
}

class Generator
{
public:
    explicit Generator(unsigned seed)
        : m_random(seed)
    {
    }

    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    // The innermost document: one secret field, spelled one of the ways its
    // type allows.
    Document field(const QByteArray &secret)
    {
        Document document;
        document.type = DocumentType(pick(4));
        const QByteArray s = secret;
        if (document.type == DocumentType::html) {
            const QList<QByteArray> forms = { "<input type=password value=" + s + ">",
                "<p>Sign in</p><input TYPE='PassWord' value='" + s + "'>",
                "<form><input autocomplete=\"current-password\" value=\"" + s + "\"></form>",
                "<input type=&#x70;assword value=" + s + ">",
                "<input value=" + s + " autocomplete=one-time-code>",
                "<input autocomplete='username new-password' value='" + s + "'>",
                // Editable elements asked for a secret, however editing is switched on.
                "<div contenteditable autocomplete=one-time-code>" + s + "</div>",
                "<p contenteditable=plaintext-only autocomplete='cc-number'>" + s + "</p>",
                "<div contentEditable=\"TRUE\" autocomplete=\"current-password\"><span>" + s
                    + "</span></div>",
                "<div contenteditable><p autocomplete=new-password><b>" + s + "</b></p></div>",
                // A slot asked for the secret shows its host's text.
                "<div><template shadowrootmode=open><slot contenteditable autocomplete=one-time-code></slot>"
                "</template>"
                    + s + "</div>" };
            document.markup = forms[pick(forms.size())];
            return document;
        }
        const QList<QByteArray> inputs = { "<input type='password' value='" + s + "'/>",
            "<h:input xmlns:h='" + QByteArray(kXhtml) + "' type='password' value='" + s + "'/>",
            "<input type='&#112;assword' value='" + s + "'/>", "<input type='&t;' value='" + s + "'/>",
            "<x:input xmlns:x='" + QByteArray(kXhtml) + "' autocomplete='current-password' value='" + s
                + "'/>",
            "<div contenteditable='true' autocomplete='cc-csc'>" + s + "</div>" };
        const QByteArray input = inputs[pick(inputs.size())];
        const QByteArray doctype = input.contains("&t;") ? "<!DOCTYPE x [<!ENTITY t \"password\">]>" : "";
        if (document.type == DocumentType::svg)
            document.markup = doctype + "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='60'>"
                + "<foreignObject width='300' height='60'><div xmlns='" + QByteArray(kXhtml) + "'>" + input
                + "</div></foreignObject></svg>";
        else
            document.markup = doctype + "<html xmlns='" + QByteArray(kXhtml) + "'><body><p>Sign in</p>"
                + input + "</body></html>";
        return document;
    }

    // An address that makes `document`, in one of the encodings a browser decodes.
    QByteArray dataUrl(const Document &document)
    {
        QByteArray type = mediaTypeOf(document.type);
        const int encoding = pick(6);
        switch (encoding) {
        case 0:
            return "data:" + type + "," + document.markup.toPercentEncoding();
        case 1:
            return "data:" + type + "," + document.markup.toPercentEncoding("<>=/:; !");
        case 2:
            return "data:" + type + ";base64," + document.markup.toBase64();
        case 3: {
            QByteArray body = document.markup.toBase64(QByteArray::OmitTrailingEquals);
            body.insert(body.size() / 2, "\n  ");
            return "data:" + type + ";charset=utf-8; base64 ," + body;
        }
        case 4:
            return "DaTa:" + type.toUpper() + ";Charset=UTF-8," + document.markup.toPercentEncoding();
        default:
            return "da\tta:" + type + "," + document.markup.toPercentEncoding();
        }
    }

    QByteArray scriptUrl(const Document &document)
    {
        QByteArray literal = document.markup;
        literal.replace('\\', "\\\\").replace('\'', "\\'");
        const QByteArray scheme = pick(2) ? "javascript:" : "JavaScript:";
        return scheme + ("'" + literal + "'").toPercentEncoding("<>=/ ");
    }

    // An HTML document that frames `inner` one of the ways a page can.
    Document framed(const Document &inner)
    {
        const bool html = inner.type == DocumentType::html;
        // Holders: iframe src, object data, embed src, frame src, iframe
        // srcdoc, a meta refresh, an iframe src of javascript:.
        const int holder = pick(html ? 7 : 5);
        Document outer;
        const QByteArray url = attributeEscaped(holder == 6 ? scriptUrl(inner) : dataUrl(inner));
        switch (holder) {
        case 0:
            outer.markup = "<div>framed</div><iframe src=\"" + url + "\" width=400></iframe>";
            break;
        case 1:
            outer.markup = "<object data=\"" + url + "\" width=400 height=100></object>";
            break;
        case 2:
            outer.markup
                = "<embed type=\"" + mediaTypeOf(inner.type) + "\" src=\"" + url + "\" width=400 height=100>";
            break;
        case 3:
            outer.markup = "<frameset rows=\"*\"><frame src=\"" + url + "\"></frameset>";
            break;
        case 4:
            outer.markup = "<meta http-equiv=\"Refresh\" content=\"0; URL='" + url + "'\"><p>moving</p>";
            break;
        case 5:
            outer.markup = "<iframe srcdoc=\"" + attributeEscaped(inner.markup) + "\"></iframe>";
            break;
        default:
            outer.markup = "<iframe src=\"" + url + "\"></iframe>";
            break;
        }
        return outer;
    }

    // A page that differs from the redaction's reading in one of the ways a
    // browser reads past HTML: a charset that hides bytes, a type that is
    // not HTML yet makes a document, a refresh whose target can be read more
    // than one way, a script that fills a field or makes it secret.
    QByteArray beyondHtml(const QByteArray &secret)
    {
        switch (pick(5)) {
        case 0:
            return hiddenByCharset(secret);
        case 1:
            return typedDocument(secret);
        case 2:
            return ambiguousRefresh(secret);
        case 3:
            return readInAnotherParserMode(secret);
        default:
            return scripted(secret);
        }
    }

    // A field one reading of the parser's modes finds inside raw text or an
    // attribute and another as a real one: a <noscript>'s content is raw
    // text with scripts on (a browser) and markup with them off, and a
    // <select>'s raw text elements are dropped by the older rules and read
    // as raw text by the newer ones. The field stands after the holder's
    // end tag, hidden in an attribute, a comment or another raw text.
    QByteArray readInAnotherParserMode(const QByteArray &secret)
    {
        static const QList<QByteArray> holders = { "noscript", "NoScript", "xmp", "noembed", "noframes",
            "iframe", "style", "textarea", "title" };
        static const QList<QByteArray> closerTails = { ">", " >", "/>", "\t>" };
        static const QList<QByteArray> openerTails = { ">", " class=x>", " title='a>b'>", " x=\"y>\">" };
        const QList<QByteArray> fields = { "<input type=password value=" + secret + ">",
            "<input autocomplete=current-password value=" + secret + ">",
            "<INPUT TYPE=PASSWORD VALUE=" + secret + ">" };
        const QByteArray holder = holders[pick(int(holders.size()))];
        const QByteArray hidden
            = "</" + holder + closerTails[pick(int(closerTails.size()))] + fields[pick(int(fields.size()))];
        QByteArray inside;
        switch (pick(4)) {
        case 0:
            inside = "<p title=\"" + hidden + "\">";
            break;
        case 1:
            inside = "<a href='" + hidden + "'>x</a>";
            break;
        case 2:
            inside = "<!--" + hidden + "-->";
            break;
        default: {
            static const QList<QByteArray> inner
                = { "style", "textarea", "title", "xmp", "iframe", "noembed" };
            const QByteArray other = inner[pick(int(inner.size()))];
            inside = "<" + other + ">" + hidden + "</" + other + ">";
        }
        }
        QByteArray markup
            = "<" + holder + openerTails[pick(int(openerTails.size()))] + inside + "</" + holder + ">";
        switch (pick(5)) {
        case 0:
            markup = "<html><head>" + markup + "</head><body>x</body></html>";
            break;
        case 1:
            markup = "<select>" + markup + "</select>";
            break;
        case 2:
            markup = "<select><option>a" + markup + "</select>";
            break;
        case 3:
            markup = "<table><tr><td>" + markup + "</td></tr></table>";
            break;
        default:
            break;
        }
        switch (pick(3)) {
        case 0:
            return markup;
        case 1:
            return "<iframe srcdoc=\"" + attributeEscaped(markup) + "\"></iframe>";
        default:
            return "<iframe src=\"data:text/html," + markup.toPercentEncoding() + "\"></iframe>";
        }
    }

    // Markup whose secret field only a stateful or wide encoding shows:
    // ISO-2022-JP escapes inside a name or a value, or UTF-16.
    QByteArray hiddenByCharset(const QByteArray &secret)
    {
        const QList<QByteArray> escapes = { "\x1b(B", "\x1b(J" };
        const QByteArray escape = escapes[pick(escapes.size())];
        const QList<QByteArray> labels = { "iso-2022-jp", "ISO-2022-JP", "csISO2022JP" };
        const QByteArray label = labels[pick(labels.size())];
        const QList<QByteArray> fields = { "<input type=pass" + escape + "word value=" + secret + ">",
            "<in" + escape + "put type=password value=" + secret + ">",
            "<input autocomplete=current-pass" + escape + "word value=" + secret + ">" };
        const QByteArray field = fields[pick(fields.size())];
        // Declared at the start, past the first 1024 bytes the browser
        // looks in first, or in an XML declaration at the very start.
        const QList<QByteArray> declarations
            = { "<meta charset=" + label + ">", "<meta charset=\"" + label + "\">",
                  "<meta http-equiv=Content-Type content=\"text/html; charset=" + label + "\">",
                  "<!--" + QByteArray(1100, 'x') + "--><meta charset=" + label + ">",
                  "<?xml version=\"1.0\" encoding=\"" + label + "\"?>" };
        const QByteArray declared = declarations[pick(declarations.size())] + field;
        switch (pick(5)) {
        case 0:
            return declared; // the pin itself
        case 1:
            return "<iframe src=\"data:text/html," + declared.toPercentEncoding() + "\"></iframe>";
        case 2:
            return "<iframe src=\"data:text/html;base64," + declared.toBase64() + "\"></iframe>";
        case 3:
            return "<iframe src=\"data:text/html;charset=" + label + "," + field.toPercentEncoding()
                + "\"></iframe>";
        default: {
            // UTF-16 told by a byte order mark, by the address's charset, or
            // by nothing but an XML declaration's own bytes at the start.
            const int told = pick(3);
            const QByteArray plain
                = QByteArray(told == 2 ? "<?xml version=\"1.0\" encoding=\"utf-16\"?>" : "")
                + "<input type=password value=" + secret + ">";
            QByteArray wide = told == 0 ? QByteArray("\xff\xfe") : QByteArray();
            for (char c : plain)
                wide += QByteArray(1, c) + QByteArray(1, '\0');
            return "<iframe src=\"data:text/html;" + QByteArray(told == 1 ? "charset=utf-16le;" : "")
                + "base64," + wide.toBase64() + "\"></iframe>";
        }
        }
    }

    // A secret field in a document of an XML type no list of XML types
    // names (Chromium does not sniff a data: document into HTML).
    QByteArray typedDocument(const QByteArray &secret)
    {
        const QList<QByteArray> types = { "text/xsl", "TEXT/XSL", "text/xsl;charset=utf-8",
            "application/xslt+xml", "application/rss+xml" };
        const QByteArray type = types[pick(types.size())];
        const QByteArray body = "<html xmlns='" + QByteArray(kXhtml)
            + "'><body><input type='password' value='" + secret + "'/></body></html>";
        const QByteArray url = attributeEscaped(pick(2) ? "data:" + type + "," + body.toPercentEncoding()
                                                        : "data:" + type + ";base64," + body.toBase64());
        switch (pick(4)) {
        case 0:
            return "<iframe src=\"" + url + "\" width=400 height=100></iframe>";
        case 1:
            return "<object data=\"" + url + "\" width=400 height=100></object>";
        case 2:
            return "<embed src=\"" + url + "\" width=400 height=100>";
        default:
            return "<iframe srcdoc=\"" + attributeEscaped("<iframe src=\"" + url + "\"></iframe>")
                + "\"></iframe>";
        }
    }

    // A frame that refreshes to a document holding the secret, its target
    // quoted with a quote inside or left open, after a delay in a spelling
    // of its own.
    QByteArray ambiguousRefresh(const QByteArray &secret)
    {
        const QByteArray quote = "'";
        const QByteArray inner = pick(3) == 0 ? "\"" : "'";
        const QList<QByteArray> delays = { "0", "0.5", " 0 ", "0.", "1" };
        const QList<QByteArray> separators = { ";", ",", "; ", " ;" };
        const QList<QByteArray> keys = { "url=", "URL = ", "Url=" };
        const QByteArray field = "<input type=password value=" + secret + ">";
        const QByteArray target = "data:text/html,x" + inner + field.toPercentEncoding();
        const QByteArray closing = pick(3) == 0 ? QByteArray() : quote;
        const QByteArray content = delays[pick(delays.size())] + separators[pick(separators.size())]
            + keys[pick(keys.size())] + quote + target + closing;
        const QByteArray meta = "<meta http-equiv=refresh content=\"" + attributeEscaped(content) + "\">";
        return "<iframe srcdoc=\"" + attributeEscaped(meta) + "\"></iframe>";
    }

    // A script that gives a field its secret or makes a field with one
    // secret, in one of the places a page runs script.
    QByteArray scripted(const QByteArray &secret)
    {
        const QList<QByteArray> forms = { "<input type=password id=p><script>p.value='" + secret
                + "'</script>",
            "<input id=p value=" + secret + "><script>p.type='password'</script>",
            "<input id=p value=" + secret
                + "><script>p.setAttribute('autocomplete','current-password')</script>",
            "<input type=password id=p><img src=x onerror=\"p.value='" + secret + "'\">",
            "<input id=p value=" + secret + "><svg onload=\"p.type='password'\"></svg>",
            "<input type=password id=p><script src=\"data:text/javascript,p.value='" + secret
                + "'\"></script>",
            "<input id=p value=" + secret + "><details open ontoggle=\"p.type='password'\"></details>" };
        const QByteArray page = forms[pick(forms.size())];
        switch (pick(3)) {
        case 0:
            return page;
        case 1:
            return "<iframe srcdoc=\"" + attributeEscaped(page) + "\"></iframe>";
        default:
            return "<iframe src=\"data:text/html," + page.toPercentEncoding() + "\"></iframe>";
        }
    }

    // The wider family: each level picks a holder, the spelling of its
    // attribute (name case, quotes, character references), a document type,
    // an encoding and a scheme; the innermost document spells its field
    // with XML entities (markup in an entity too), namespaces or fallback
    // content. Nested up to four levels.
    QByteArray widened(const QByteArray &secret)
    {
        Document document = widenedField(secret);
        const int levels = 1 + pick(4);
        for (int level = 0; level < levels; ++level)
            document = widenedFrame(document);
        return document.markup;
    }

    Document widenedField(const QByteArray &secret)
    {
        const QByteArray s = secret;
        Document document;
        switch (pick(3)) {
        case 0: {
            // HTML: the field itself, or as fallback content of an object
            // whose data no browser shows, or in SVG's foreignObject.
            const QList<QByteArray> fields = { "<input type=password value=" + s + ">",
                "<input type=&quot;password&quot; value=" + s + ">",
                "<input autocomplete=&#99;urrent-password value=" + s + ">",
                "<object data=\"nothing-here.xyz\"><input type=password value=" + s + "></object>",
                "<svg><foreignObject width=300 height=40><input type=password value=" + s
                    + "></foreignObject></svg>",
                "<math><mtext><input type=password value=" + s + "></mtext></math>" };
            document.markup = fields[pick(int(fields.size()))];
            return document;
        }
        case 1: {
            // XHTML or XML: namespaces by prefix or default, entities that
            // give a value, a name or the whole field's markup.
            document.type = pick(2) ? DocumentType::xhtml : DocumentType::xml;
            const QByteArray xhtml = kXhtml;
            const QList<QByteArray> bodies = { "<html xmlns='" + xhtml
                    + "'><body><input type='password' value='" + s + "'/></body></html>",
                "<h:html xmlns:h='" + xhtml + "'><h:body><h:input type='password' value='" + s
                    + "'/></h:body></h:html>",
                "<!DOCTYPE r [<!ENTITY f \"<input xmlns='" + xhtml + "' type='password' value='" + s
                    + "'/>\">]><r xmlns='" + xhtml + "'>&f;</r>",
                "<!DOCTYPE html [<!ENTITY v \"" + s + "\"><!ENTITY p \"password\">]><html xmlns='" + xhtml
                    + "'><body><input type='&p;' value='&v;'/></body></html>",
                "<x xmlns:q='" + xhtml + "'><q:div><q:input autocomplete='one-time-code' value='" + s
                    + "'/></q:div></x>" };
            document.markup = bodies[pick(int(bodies.size()))];
            return document;
        }
        default: {
            document.type = DocumentType::svg;
            document.markup
                = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='60'><foreignObject "
                  "width='300' height='60'><input xmlns='"
                + QByteArray(kXhtml) + "' type='password' value='" + s + "'/></foreignObject></svg>";
            return document;
        }
        }
    }

    // Character references a browser decodes in an attribute's value.
    QByteArray referenced(const QByteArray &value)
    {
        QByteArray out;
        for (char c : value) {
            const int how = pick(8);
            if (c == ':' && how == 0)
                out += "&colon;";
            else if (how == 1)
                out += "&#" + QByteArray::number(int(uchar(c))) + ";";
            else if (how == 2)
                out += "&#x" + QByteArray::number(int(uchar(c)), 16) + ";";
            else if (c == '&')
                out += "&amp;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '\'')
                out += "&#39;";
            else
                out += c;
        }
        return out;
    }

    // An attribute `name` holding `value`, spelled one of the ways a page may.
    QByteArray attribute(QByteArray name, const QByteArray &value)
    {
        if (pick(3) == 0)
            name = name.toUpper();
        switch (pick(3)) {
        case 0:
            return name + "=\"" + referenced(value) + "\"";
        case 1: {
            QByteArray escaped = value;
            escaped.replace('&', "&amp;").replace('\'', "&#39;");
            return name + "='" + escaped + "'";
        }
        default:
            return name + "=\"" + attributeEscaped(value) + "\"";
        }
    }

    QByteArray widenedUrl(const Document &inner)
    {
        if (inner.type == DocumentType::html && pick(4) == 0) {
            QByteArray literal = inner.markup;
            literal.replace('\\', "\\\\").replace('\'', "\\'").replace('<', "\\x3c");
            const QList<QByteArray> schemes
                = { "javascript:", " javascript:", "java\tscript:", "JAVASCRIPT:" };
            return schemes[pick(int(schemes.size()))] + ("'" + literal + "'").toPercentEncoding("=/ \\");
        }
        QByteArray url = dataUrl(inner);
        if (pick(3) == 0) {
            // The type in another case, or with parameters of its own.
            const QByteArray type = mediaTypeOf(inner.type);
            const int at = int(url.indexOf(type));
            if (at >= 0)
                url.replace(at, type.size(), pick(2) ? type.toUpper() : type + ";x=\"a;b\"");
        }
        return url;
    }

    Document widenedFrame(const Document &inner)
    {
        const bool html = inner.type == DocumentType::html;
        Document outer;
        const QByteArray url = widenedUrl(inner);
        // A javascript: address makes a document only as a frame's (an
        // object, an embed and a refresh do not follow one).
        static const QList<int> frameHolders = { 0, 3, 5, 6 };
        const bool script = url.trimmed().toLower().startsWith("java");
        const int holder = script ? frameHolders[pick(int(frameHolders.size()))] : pick(html ? 9 : 7);
        switch (holder) {
        case 0:
            outer.markup = "<iframe " + attribute("src", url) + "></iframe>";
            break;
        case 1:
            outer.markup = "<object " + attribute("data", url) + " type=\"" + mediaTypeOf(inner.type)
                + "\" width=400 height=100></object>";
            break;
        case 2:
            outer.markup = "<embed " + attribute("src", url) + " width=400 height=100>";
            break;
        case 3:
            outer.markup = "<frameset><frame " + attribute("src", url) + "></frameset>";
            break;
        case 4:
            outer.markup = "<meta " + attribute("http-equiv", "refresh") + " "
                + attribute("content", "0;url=" + url) + "><p>moving</p>";
            break;
        case 5:
            outer.markup = "<svg><foreignObject width=400 height=100><iframe " + attribute("src", url)
                + "></iframe></foreignObject></svg>";
            break;
        case 6:
            outer.markup = "<object data=\"nothing-here.xyz\"><iframe " + attribute("src", url)
                + "></iframe></object>";
            break;
        case 7:
            outer.markup = "<iframe " + attribute("srcdoc", inner.markup) + "></iframe>";
            break;
        default:
            outer.markup = "<iframe srcdoc=\""
                + attributeEscaped("<iframe srcdoc=\"" + attributeEscaped(inner.markup) + "\"></iframe>")
                + "\"></iframe>";
            break;
        }
        return outer;
    }

    // A plain field that a style sheet draws as discs: a <style> (in HTML,
    // SVG or a shadow root), a sheet it imports or a <link> loads from a
    // data: address, or an ancestor's style attribute, with the property
    // spelled as CSS allows, the rule under at-rules or nested, the value
    // given by a custom property; in a frame of its own or not.
    QByteArray securedByStyle(const QByteArray &secret)
    {
        const QList<QByteArray> fields = { "<input id=f class=f value=" + secret + ">",
            "<input type=text class=f id=f value='" + secret + "'>",
            "<input type=search id=f class=f value=\"" + secret + "\">",
            "<textarea id=f class=f>" + secret + "</textarea>" };
        const QByteArray field = fields[pick(int(fields.size()))];
        const bool textArea = field.startsWith("<textarea");
        const QList<QByteArray> properties
            = { "-webkit-text-security", "-WEBKIT-Text-Security", "-webkit-text-secur\\69 ty",
                  "-webkit-\\74 ext-security", "-webkit-text-security/**/" };
        const QList<QByteArray> values = { "disc", "circle", "square", "disc !important", "var(--s)" };
        const QByteArray property = properties[pick(int(properties.size()))];
        const QByteArray value = values[pick(int(values.size()))];
        const QByteArray declaration = property + ":" + value;
        const QList<QByteArray> selectors = { textArea ? "textarea" : "input", "#f", ".f", "*", "body",
            "html", ":is(input,textarea)", "div > *", "body *", "[class~=f]", ":root" };
        const QByteArray selector = selectors[pick(int(selectors.size()))];
        QByteArray rule = selector + "{" + declaration + "}";
        switch (pick(4)) {
        case 0:
            rule = "@media all{" + rule + "}";
            break;
        case 1:
            rule = "@supports (display:block){" + rule + "}";
            break;
        case 2:
            rule = "html{& " + (selector == ":root" || selector == "html" ? QByteArray("body") : selector)
                + "{" + declaration + "}}";
            break;
        default:
            break;
        }
        const QByteArray sheet = ":root{--s:disc}" + rule;
        QByteArray page;
        switch (pick(7)) {
        case 0:
            page = "<style>" + sheet + "</style><div>" + field + "</div>";
            break;
        case 1:
            page = "<style>@import url(\"data:text/css," + sheet.toPercentEncoding() + "\");</style><div>"
                + field + "</div>";
            break;
        case 2:
            page = "<link rel=stylesheet href=\"data:text/css;base64," + sheet.toBase64() + "\"><div>" + field
                + "</div>";
            break;
        case 3:
            page = "<div style=\"--s:disc;" + attributeEscaped(declaration) + "\"><p>" + field + "</p></div>";
            break;
        case 4:
            page = "<svg width=0 height=0><style>" + sheet + "</style></svg><div>" + field + "</div>";
            break;
        case 5:
            page = "<div><template shadowrootmode=open><style>" + sheet + "</style><div>" + field
                + "</div></template></div>";
            break;
        default:
            page = "<div>" + field + "</div><style>" + sheet + "</style>";
            break;
        }
        if (pick(3) == 0)
            page = "<iframe width=400 height=80 srcdoc=\"" + attributeEscaped(page) + "\"></iframe>";
        return page;
    }

    // A field drawn as discs by a style sheet the redaction does not read:
    // holders x selectors x values x carriers (a <link>'s data: sheet in
    // every spelling, an @import from a sheet or a <style>, escaped or not)
    // x framings (none, srcdoc, a data: frame, an SVG foreignObject).
    QByteArray drawnAsDiscs(const QByteArray &secret)
    {
        const int holder = pick(4);
        static const QList<QByteArray> tags = { "input", "textarea", "div", "input" };
        static const QList<QByteArray> selectors = { "", ".k", "[data-k]", "*", ":is(.k,.z)", ".w *" };
        static const QList<QByteArray> values = { "disc", "circle", "square", "DISC" };
        QByteArray selector = selectors[pick(int(selectors.size()))];
        if (selector.isEmpty())
            selector = tags[holder];
        const QByteArray css = selector + "{-webkit-text-security:" + values[pick(int(values.size()))] + "}";
        const QByteArray attributes = selector == ".w *" ? QByteArray() : QByteArray("class=k data-k");
        QByteArray field;
        switch (holder) {
        case 0:
            field = "<input " + attributes + " value=" + secret + ">";
            break;
        case 1:
            field = "<textarea " + attributes + ">" + secret + "</textarea>";
            break;
        case 2:
            field = "<div contenteditable " + attributes + ">" + secret + "</div>";
            break;
        default:
            field = "<label " + attributes + "><input value=" + secret + "></label>";
            break;
        }
        if (selector == ".w *")
            field = "<div class=w>" + field + "</div>";
        const QByteArray percent = css.toPercentEncoding();
        QByteArray carrier;
        switch (pick(10)) {
        case 0:
            carrier = "<link rel=stylesheet href=\"data:text/css," + percent + "\">";
            break;
        case 1:
            carrier = "<link rel=stylesheet href=\"data:text/css," + QByteArray(css).replace('"', "%22") + "\">";
            break;
        case 2:
            carrier = "<link rel=stylesheet href=\"data:text/css;base64," + css.toBase64() + "\">";
            break;
        case 3:
            carrier = "<link rel=stylesheet href=\"data:," + percent + "\">";
            break;
        case 4:
            carrier = "<link rel=stylesheet href=\"data:text/css;charset=utf-8," + percent + "\">";
            break;
        case 5:
            carrier = "<link rel=stylesheet href=\"data:text/css,"
                + ("@import \"data:text/css," + percent + "\";").toPercentEncoding() + "\">";
            break;
        case 6:
            carrier = "<LINK REL=STYLESHEET HREF=\"DATA:TEXT/CSS," + percent + "\">";
            break;
        case 7:
            carrier = "<link rel=\"preload stylesheet\" href=\"data:text/css," + percent + "\">";
            break;
        case 8:
            carrier = "<style>@import url(\"data:text/css;base64," + css.toBase64() + "\");</style>";
            break;
        default:
            carrier = "<style>@\\69mport \"data:text/css," + percent + "\";</style>";
            break;
        }
        const QByteArray inner = carrier + field;
        switch (pick(4)) {
        case 0:
            return "<div><iframe srcdoc=\"" + attributeEscaped(inner) + "\"></iframe></div>";
        case 1:
            return "<div><iframe src=\"data:text/html," + inner.toPercentEncoding() + "\"></iframe></div>";
        case 2:
            return "<div><svg width=400 height=100><foreignObject width=400 height=100>" + inner
                + "</foreignObject></svg></div>";
        default:
            return "<div>" + inner + "</div>";
        }
    }

    // A plain field drawn as discs by an SVG <style> whose sheet an element
    // inside splits (or not): the browser builds the sheet from the style's own text
    // only, so the element's text (or the element) is left out of it.
    QByteArray styleSplitByAnElement(const QByteArray &secret)
    {
        static const QList<QByteArray> children
            = { "g", "a", "title", "desc", "tspan", "text", "foo", "metadata", "set", "style" };
        static const QList<QByteArray> contents = { "", "x", "none", ";", " ", "-", "<!--c-->", "<g>y</g>" };
        static const QList<QByteArray> splits = { "-webkit-text-%1security", "-webkit-%1text-security",
            "-we%1bkit-text-security", "-webkit-text-security%1",
            // Unsplit: a sheet read whole draws every kind of field as discs.
            "-webkit-text-security" };
        static const QList<QByteArray> values = { "disc", "circle", "square", "DISC" };
        const QByteArray name = children[pick(int(children.size()))];
        const QByteArray child = pick(8) == 0
            ? "<" + name + "/>"
            : "<" + name + ">" + contents[pick(int(contents.size()))] + "</" + name + ">";
        const QByteArray property = QByteArray(splits[pick(int(splits.size()))]).replace("%1", child);
        const QByteArray sheet = "*{" + property + ":" + values[pick(int(values.size()))] + "}";
        QByteArray field;
        switch (pick(5)) {
        case 0:
            field = "<input value=" + secret + ">";
            break;
        case 1:
            field = "<textarea>" + secret + "</textarea>";
            break;
        case 2:
            field = "<input type=email value=" + secret + ">";
            break;
        case 3:
            field = "<div contenteditable>" + secret + "</div>";
            break;
        default:
            field = "<input type=search value=" + secret + ">";
            break;
        }
        const QByteArray svg = pick(4) == 0 ? "<math><mtext><svg width=1 height=1><style>" + sheet
                + "</style></svg></mtext></math>"
                                            : "<svg width=1 height=1><style>" + sheet + "</style></svg>";
        const QByteArray inner = svg + field;
        switch (pick(5)) {
        case 0:
            return "<div>" + inner + "</div>";
        case 1:
            return "<div><template shadowrootmode=open>" + inner + "</template></div>";
        case 2:
            return "<form>" + inner + "</form>";
        case 3:
            return "<iframe srcdoc=\"" + attributeEscaped(inner) + "\"></iframe>";
        default:
            return inner;
        }
    }

private:
    std::mt19937 m_random;
};

struct Case
{
    QByteArray secret;
    QByteArray html;
};

QList<Case> generatedCases(int count)
{
    Generator generator(0x5eed1234u);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PRB" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        Document document = generator.field(c.secret);
        const int levels = 1 + generator.pick(3);
        for (int level = 0; level < levels; ++level)
            document = generator.framed(document);
        c.html = document.markup;
        cases << c;
    }
    return cases;
}

// Pages that read otherwise in a browser than in HTML alone, made by the
// same generator with the same seed after the framed ones.
QList<Case> generatedBeyondHtml(int count)
{
    Generator generator(0x5eed1234u);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PRC" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.beyondHtml(c.secret);
        cases << c;
    }
    return cases;
}

// Fields hidden from one of the parser's modes, by the same generator with a seed of their own.
QList<Case> generatedInParserModes(int count)
{
    Generator generator(0x5eed0076u);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PRM" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.readInAnotherParserMode(c.secret);
        cases << c;
    }
    return cases;
}

// The wider family, by a seed of its own; more seeds are read with
// TANDREL_PIN_SEEDS=N (locally: 16 pages each, 10 seeds take about 100 s).
QList<Case> generatedWidened(int count, unsigned seed)
{
    Generator generator(seed);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PRW" + QByteArray::number(seed % 1000) + "y" + QByteArray::number(i) + "x"
            + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.widened(c.secret);
        cases << c;
    }
    return cases;
}

// Plain fields drawn as discs by a style sheet, by a seed of their own.
QList<Case> generatedSecuredByStyle(int count, unsigned seed)
{
    Generator generator(seed);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PRS" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.securedByStyle(c.secret);
        cases << c;
    }
    return cases;
}

// Fields drawn as discs by a style sheet the redaction does not read, by a seed of their own.
QList<Case> generatedUnreadSheets(int count)
{
    Generator generator(0x5eed0769u);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PUS" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.drawnAsDiscs(c.secret);
        cases << c;
    }
    return cases;
}

// Fields drawn as discs by a style sheet split by elements, by a seed of their own.
QList<Case> generatedSplitStyleText(int count)
{
    Generator generator(0x5eed0710u);
    QList<Case> cases;
    for (int i = 0; i < count; ++i) {
        Case c;
        c.secret = "PSS" + QByteArray::number(i) + "x" + QByteArray::number(generator.pick(9000) + 1000);
        c.html = generator.styleSplitByAnElement(c.secret);
        cases << c;
    }
    return cases;
}

// ASCII text as UTF-16LE bytes, with no byte order mark.
QByteArray utf16le(const QByteArray &ascii)
{
    QByteArray wide;
    for (char c : ascii)
        wide += QByteArray(1, c) + QByteArray(1, '\0');
    return wide;
}

// The pages a person found leaking, as they were written.
QList<Case> listedCases()
{
    return {
        { "PINSEC13",
            "<iframe srcdoc=\"<meta http-equiv=refresh content='0;url=data:text/html,%3Cinput type=password "
            "value=PINSEC13%3E'>\"></iframe>" },
        { "PINSEC15B",
            "<iframe src=\"javascript:'%3Cinput%20type=password%20value=PINSEC15B%3E'\"></iframe>" },
        { "PINSEC8B",
            "<iframe src=\"data:application/xhtml+xml,%3Chtml "
            "xmlns='http://www.w3.org/1999/xhtml'%3E%3Cbody%3E"
            "%3Ch:input xmlns:h='http://www.w3.org/1999/xhtml' type='password' "
            "value='PINSEC8B'/%3E%3C/body%3E"
            "%3C/html%3E\"></iframe>" },
        { "PINSEC8C",
            "<iframe src=\"data:application/xhtml+xml,%3C!DOCTYPE html [%3C!ENTITY t "
            "&quot;password&quot;%3E]%3E"
            "%3Chtml xmlns='http://www.w3.org/1999/xhtml'%3E%3Cbody%3E%3Cinput type=&quot;%26t;&quot; "
            "value=&quot;PINSEC8C&quot;/%3E%3C/body%3E%3C/html%3E\"></iframe>" },
        // An XML type no list of XML types names.
        { "RTSEC3",
            "<iframe src=\"data:text/xsl,"
                + QByteArray("<html xmlns='http://www.w3.org/1999/xhtml'><body><input type='password' "
                             "value='RTSEC3'/></body></html>")
                      .toPercentEncoding()
                + "\"></iframe>" },
        // ISO-2022-JP: its escape sequences vanish from what the browser reads.
        { "RTSEC6",
            "<iframe src=\"data:text/html,"
                + QByteArray("<meta charset=iso-2022-jp><input type=pass\x1b(Bword value=RTSEC6>")
                      .toPercentEncoding()
                + "\"></iframe>" },
        { "RTSEC6B",
            "<iframe src=\"data:text/html,"
                + QByteArray(
                    "<meta http-equiv=Content-Type content=\"text/html; charset=ISO-2022-JP\"><input "
                    "type=pass\x1b(Bword value=RTSEC6B>")
                      .toPercentEncoding()
                + "\"></iframe>" },
        { "RTSEC7", "<meta charset=iso-2022-jp><input type=pass\x1b(Bword value=RTSEC7>" },
        // UTF-16 told by nothing but the pattern of an XML declaration's bytes.
        { "RTSEC8",
            "<iframe src=\"data:text/html;base64,"
                + utf16le("<?xml version=\"1.0\" encoding=\"utf-16\"?><input type=password value=RTSEC8>")
                      .toBase64()
                + "\"></iframe>" },
        // Script fills a field or makes one secret.
        { "RTSEC9", "<input type=password id=p><script>p.value=\"RTSEC9\"</script>" },
        { "RTSEC9B", "<input id=p value=RTSEC9B><script>p.type=\"password\"</script>" },
        // A refresh target with a quote inside: the browser reads up to the last one.
        { "RTSEC11",
            "<iframe srcdoc=\"<meta http-equiv=refresh content=&quot;0;url='data:text/html,x'"
                + QByteArray("<input type=password value=RTSEC11>").toPercentEncoding()
                + "'&quot;>\"></iframe>" },
        // A <noscript> read with scripts off hides in an attribute what a browser reads as a field.
        { "RTSECNS1", "<noscript><p title=\"</noscript><input type=password value=RTSECNS1>\"></noscript>" },
        { "RTSECNS2",
            "<html><head><noscript><p title=\"</noscript></head><body><input type=\"password\" "
            "value=\"RTSECNS2\">\"&gt;</body></html>" },
        // A raw text element inside a <select>: its tag dropped by the older
        // rules, raw text by the newer ones a browser follows.
        { "RTSECSEL1",
            "<select><xmp><p title=\"</xmp><input type=password value=RTSECSEL1>\"></xmp></select>" },
        // Editable elements asked for a secret keep their text in a pin no more than an input.
        { "EDSEC1", "<div contenteditable autocomplete=one-time-code>EDSEC1</div>" },
        { "EDSEC2", "<div contenteditable=plaintext-only autocomplete=cc-number><i>ED</i>SEC2</div>" },
        { "EDSEC3", "<section contenteditable=\"\"><p autocomplete=\"billing cc-csc\">EDSEC3</p></section>" },
        { "EDSEC4",
            "<iframe srcdoc=\"<div contenteditable autocomplete=new-password>EDSEC4</div>\"></iframe>" },
        // The host's own text shown in a secret element of its shadow root by a slot.
        // Attributes drawn as the text of an element asked for a secret.
        { "EDSEC8",
            "<style>[data-v]::after{content:attr(data-v)}</style><div contenteditable "
            "autocomplete=one-time-code data-v=EDSEC8></div>" },
        { "EDSEC9", "<div contenteditable autocomplete=cc-number><input placeholder=EDSEC9></div>" },
        { "EDSEC5",
            "<div><template shadowrootmode=open><div contenteditable "
            "autocomplete=one-time-code><slot></slot></div></template>EDSEC5</div>" },
        { "EDSEC6",
            "<p><template shadowrootmode=open><span autocomplete=cc-csc><slot "
            "name=s></slot></span></template><b slot=s><i>EDSEC6</i></b></p>" },
        { "EDSEC7",
            "<section><template shadowrootmode=open><div><template shadowrootmode=open><p contenteditable "
            "autocomplete=current-password><slot></slot></p></template><slot></slot></div></template>EDSEC7"
            "</section>" },
        // Plain fields a style sheet draws as discs.
        { "STYSEC1", "<style>input{-webkit-text-security:disc}</style><input value=STYSEC1>" },
        { "STYSEC2",
            "<iframe srcdoc=\"<style>.f{-webkit-text-secur\\69 ty:circle}</style><textarea "
            "class=f>STYSEC2</textarea>\"></iframe>" },
        // A field drawn as discs by a linked data: sheet, pinned through the extension.
        { "EXTPIN41",
            "<div><link rel=stylesheet href=\"data:text/css;base64,"
            "dGV4dGFyZWEsaW5wdXR7LXdlYmtpdC10ZXh0LXNlY3VyaXR5OmRpc2N9\"><textarea>EXTPIN41</textarea><input "
            "value=EXTPIN41></div>" },
        // The sheet is the style's own text: the element inside splits
        // the property only for a reading of all the text under it.
        { "SECV4",
            "<svg><style>input,textarea{-webkit-text-<g>none</g>security:disc}</style></svg>"
            "<input value=SECV4><textarea>SECT4</textarea>" },
        { "SECT4",
            "<div><template shadowrootmode=open><svg width=1 height=1><style>*{-webkit-text-security"
            "<title>;</title>:disc}</style></svg><textarea>SECT4</textarea></template></div>" },
        // A sheet read whole draws an editable element's text as discs too.
        { "SECCE5", "<svg><style>*{-webkit-text-security:disc}</style></svg><div contenteditable>SECCE5</div>" },
        // "url" that is not a whole name ("\(url" a function, "#url" a hash)
        // opens no address: the string after it closes inside the brackets.
        { "URLESC6",
            "<style>a{b:\\(url(x\")\")}input,textarea{-webkit-text-security:disc}</style>"
            "<input value=URLESC6><textarea>URLESC6</textarea>" },
        { "URLHASH7",
            "<style>a{b:#url(x\")\")}input,textarea{-webkit-text-security:disc}</style>"
            "<input value=URLHASH7><textarea>URLHASH7</textarea>" },
        { "RTSECSEL2",
            "<select><noembed><p title=\"</noembed><input type=password "
            "value=RTSECSEL2>\"></noembed></select>" },
    };
}

// Writes each page to its own file and one page that frames them all.
QString writePages(const QString &folder, const QList<QByteArray> &pages)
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
    return QUrl::fromLocalFile(file.fileName()).toString();
}

// The value of every secret field (by the redaction's own rule) that holds
// one, in every frame Chromium rendered, for each page in turn.
QList<QStringList> secretValuesShown(const QString &profile, const QStringList &pages)
{
    QStringList arguments { QStringLiteral(TANDREL_TEST_FIXTURES "/Web/secret_fields_in_frames.py"),
        kChromium, SecretFieldRule::cssSelector(), profile };
    arguments << pages;
    QProcess reader;
    reader.start(QStringLiteral("python3"), arguments);
    if (!reader.waitForFinished(240000)) {
        tandrel::test::endProcess(reader);
        ADD_FAILURE() << "the browser did not finish reading the pins";
        return {};
    }
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QList<QStringList> shown;
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QStringList values;
        for (const QJsonValue hit :
            QJsonDocument::fromJson(line).object().value(QStringLiteral("hits")).toArray())
            values << hit.toObject().value(QStringLiteral("value")).toString();
        shown << values;
    }
    return shown;
}

} // namespace

TEST(PinsReadAsABrowserReads, NoStoredPinShowsASecretInAnyFrame)
{
    ASSERT_TRUE(QFile::exists(kChromium)) << "Chromium is installed by scripts/install-deps.sh";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    QList<Case> cases = listedCases();
    const int listed = int(cases.size());
    // A fixed sample of each generator, the browser's reading of which takes seconds.
    cases << generatedCases(16) << generatedBeyondHtml(14) << generatedInParserModes(10)
          << generatedWidened(16, 0x5eed0077u) << generatedSecuredByStyle(12, 0x5eed0078u)
          << generatedUnreadSheets(16) << generatedSplitStyleText(16);
    // More of the wider family, each seed's own, when asked for (not in CI).
    // (TANDREL_PIN_SEED_FROM=K starts at the Kth, so a long run goes in parts.)
    const int extraSeeds = qEnvironmentVariableIntValue("TANDREL_PIN_SEEDS");
    const int firstSeed = std::max(1, qEnvironmentVariableIntValue("TANDREL_PIN_SEED_FROM"));
    for (int seed = firstSeed; seed < firstSeed + extraSeeds; ++seed)
        cases << generatedWidened(16, 0x5eed0100u + unsigned(seed));
    QList<QByteArray> written;
    QList<QByteArray> stored;
    QList<QByteArray> storedByTheExtension;
    // Every pin is read back as stored; as written, the listed pages and every
    // second generated one (enough to show that the generator makes pages the
    // browser shows), which halves the frames the browser makes.
    QList<int> writtenCases;
    for (int i = 0; i < cases.size(); ++i) {
        if (i < listed || (i - listed) % 2 == 0) {
            writtenCases << i;
            written << cases[i].html;
        }
    }
    for (const Case &c : cases) {
        stored << SecretInputRedactor::redact(QString::fromUtf8(c.html)).toUtf8();
        storedByTheExtension
            << BrowserArtifactRedactor::sanitizeText(QString::fromUtf8(c.html), 40000)->toUtf8();
    }
    // The browser reads the same text the same way: of the extension's pins
    // only those that differ from the in-app ones are drawn again.
    QList<QByteArray> differentByTheExtension;
    for (int i = 0; i < cases.size(); ++i) {
        if (storedByTheExtension[i] != stored[i])
            differentByTheExtension << storedByTheExtension[i];
    }
    const QStringList pages { writePages(work.filePath(QStringLiteral("written")), written),
        writePages(work.filePath(QStringLiteral("stored")), stored),
        writePages(work.filePath(QStringLiteral("extension")), differentByTheExtension) };
    const QList<QStringList> shown = secretValuesShown(work.filePath(QStringLiteral("profile")), pages);
    ASSERT_EQ(shown.size(), 3);

    // As written, the browser shows the secrets: the listed ones all, and
    // nearly every generated one (the rest are named).
    const std::set<QString> writtenValues(shown[0].begin(), shown[0].end());
    int rendered = 0;
    for (int i : writtenCases) {
        const bool found = writtenValues.count(QString::fromUtf8(cases[i].secret)) > 0;
        if (i < listed)
            EXPECT_TRUE(found) << "the browser does not show " << cases[i].html.toStdString();
        else if (found)
            ++rendered;
        else
            std::cout << "not shown by the browser as written: " << cases[i].html.left(300).toStdString()
                      << "\n";
    }
    EXPECT_GE(rendered, int(writtenCases.size() - listed) * 3 / 4)
        << "the generator makes too few cases the browser shows";

    // As stored, nothing: a field the redaction blanked says [REDACTED].
    for (int pass = 1; pass < 3; ++pass) {
        for (const QString &value : shown[pass]) {
            EXPECT_TRUE(QString(value).remove(QStringLiteral("[REDACTED]")).trimmed().isEmpty())
                << value.toStdString() << (pass == 1 ? "in a pin" : "in an extension's pin");
            for (int i = 0; i < cases.size(); ++i) {
                if (value.contains(QString::fromUtf8(cases[i].secret)))
                    ADD_FAILURE() << "shown by the browser from the pin of " << cases[i].html.toStdString()
                                  << "\nstored as "
                                  << (pass == 1 ? stored[i] : storedByTheExtension[i]).toStdString();
            }
        }
    }
}

// What the redaction can read is kept: a pin of plain framed forms, a
// harmless javascript: link and a refresh to an ordinary address are
// unchanged, so pins stay readable.
TEST(PinsReadAsABrowserReads, WhatIsReadIsKept)
{
    const QList<QByteArray> kept = {
        "<iframe src=\"data:text/html,%3Cinput%20type%3Dtext%20value%3Dkeepme%3E\"></iframe>",
        "<a href=\"javascript:void(0)\">keepme</a>",
        "<a href=\"javascript:;\">keepme</a>",
        "<meta http-equiv=refresh content=\"5; url=https://example.org/keepme\">",
        "<iframe srcdoc=\"<meta http-equiv=refresh content='0;url=/next'><p>keepme</p>\"></iframe>",
        "<style>input{-webkit-text-security:none !important}</style><input value=keepme>",
        "<style>.text-security{color:red}</style><input class=text-security value=keepme>",
    };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

// A text area asked to hold a password or a one-time code is a secret field
// as such an input is: its text is blanked; one asked for anything else keeps it.
TEST(PinsReadAsABrowserReads, ATextAreaAskedForASecretKeepsNoText)
{
    const QList<QByteArray> secret = { "<textarea autocomplete=one-time-code>TASEC</textarea>",
        "<TEXTAREA AUTOCOMPLETE=\"Current-Password\">TASEC</TEXTAREA>",
        "<textarea autocomplete='section-a new-password'>\nTASEC</textarea>",
        "<form><textarea name=x autocomplete=cc-number rows=2>TASEC</textarea></form>",
        "<iframe srcdoc=\"<textarea autocomplete=one-time-code>TASEC</textarea>\"></iframe>" };
    for (const QByteArray &html : secret) {
        const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
        EXPECT_FALSE(stored.contains("TASEC"))
            << html.toStdString() << "\nstored as " << stored.toStdString();
        EXPECT_TRUE(stored.contains("[REDACTED]")) << stored.toStdString();
    }
    const QList<QByteArray> kept = { "<textarea autocomplete=off>keepme</textarea>",
        "<textarea autocomplete=username>keepme</textarea>", "<textarea>keepme</textarea>" };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

// An editable element asked for a secret, however editing is switched on
// (or inherited), keeps no text, nested or not; one asked for anything else keeps it.
TEST(PinsReadAsABrowserReads, AnEditableElementAskedForASecretKeepsNoText)
{
    const QList<QByteArray> secret = { "<div contenteditable autocomplete=one-time-code>EDSEC</div>",
        "<DIV CONTENTEDITABLE=\"True\" AUTOCOMPLETE=\"Current-Password\"><b>ED</b>SEC<i>x</i></DIV>",
        "<p contenteditable=plaintext-only autocomplete='section-a cc-csc'>EDSEC</p>",
        "<div contenteditable><p autocomplete=cc-exp><span>EDSEC</span></p></div>",
        "<div contenteditable autocomplete=new-password><img alt=EDSEC src=x.png><input value=EDSEC></div>",
        "<iframe srcdoc=\"<div contenteditable autocomplete=cc-number>EDSEC</div>\"></iframe>",
        // Attributes a page may draw as the element's text.
        "<div contenteditable autocomplete=one-time-code data-v=EDSEC></div>",
        "<div contenteditable autocomplete=cc-csc><input placeholder=EDSEC><abbr title=EDSEC>x</abbr></div>",
        // Text slotted into a secret element of a declared shadow root, nested too.
        "<div><template shadowrootmode=open><div contenteditable "
        "autocomplete=one-time-code><slot></slot></div>"
        "</template>EDSEC</div>",
        "<section><template shadowroot=open><div><template shadowrootmode=closed><p autocomplete=cc-exp>"
        "<slot></slot></p></template><slot></slot></div></template><b>ED</b>SEC</section>",
        // The slot itself asked for the secret, the host's text shown in it.
        "<div><template shadowrootmode=open><slot contenteditable "
        "autocomplete=one-time-code></slot></template>"
        "EDSEC</div>",
        "<div><template shadowrootmode=open><span><template shadowrootmode=open><slot "
        "autocomplete=one-time-code></slot></template><slot></slot></span></template>EDSEC</div>",
        "<section><template shadowrootmode=closed><slot contenteditable=plaintext-only "
        "autocomplete=cc-csc></slot></template><i>ED</i>SEC</section>" };
    for (const QByteArray &html : secret) {
        const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
        EXPECT_FALSE(stored.contains("EDSEC"))
            << html.toStdString() << "\nstored as " << stored.toStdString();
        EXPECT_TRUE(stored.contains("[REDACTED]")) << stored.toStdString();
    }
    const QList<QByteArray> kept = { "<div contenteditable autocomplete=username>keepme</div>",
        "<div><template shadowrootmode=open><p autocomplete=off><slot></slot></p></template>keepme</div>",
        "<div><template shadowrootmode=open><slot autocomplete=username></slot></template>keepme</div>",
        // A type or a style that asks for no secret: the slotted text stays.
        "<div><template shadowrootmode=open><button type=button><slot></slot></button></template>keepme</div>",
        "<div><template shadowrootmode=open><p style=\"color:red\"><slot></slot></p></template>keepme</div>",
        "<div contenteditable autocomplete=username data-v=keepme></div>",
        "<div contenteditable>keepme</div>", "<p autocomplete=off>keepme</p>" };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

TEST(PinsReadAsABrowserReads, ASelectAskedForASecretKeepsNoOption)
{
    const QList<QByteArray> secret = {
        "<select autocomplete=cc-number><option selected>SLSEC</option></select>",
        "<SELECT AUTOCOMPLETE=\"billing CC-CSC\"><OPTION VALUE=SLSEC>x</OPTION></SELECT>",
        "<select autocomplete=cc-exp-month><optgroup label=SLSEC><option "
        "label=SLSEC>1</option></optgroup></select>",
        "<select autocomplete=one-time-code><option>SLSEC",
        "<iframe srcdoc=\"<select autocomplete=current-password><option>SLSEC</option></select>\"></iframe>"
    };
    for (const QByteArray &html : secret) {
        const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
        EXPECT_FALSE(stored.contains("SLSEC"))
            << html.toStdString() << "\nstored as " << stored.toStdString();
        EXPECT_TRUE(stored.contains("[REDACTED]")) << stored.toStdString();
    }
    const QList<QByteArray> kept = { "<select autocomplete=country><option>keepme</option></select>",
        "<select><option value=keepme>keepme</option></select>" };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

// An image drawn from an SVG document draws the form fields in it with their
// values: wherever such a document's data: URL stands in an attribute (an
// image's src or srcset, a style's url(), an SVG image's href), in any
// encoding, the attribute is replaced whole; an ordinary image is kept.
TEST(PinsReadAsABrowserReads, ImagesDrawnFromDocumentsKeepNoSecret)
{
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='60'><foreignObject "
                           "width='300' height='60'><div xmlns='http://www.w3.org/1999/xhtml'><input "
                           "autocomplete='current-password' value='IMGSEC4'/></div></foreignObject></svg>";
    const QList<QByteArray> urls
        = { "data:image/svg+xml," + svg.toPercentEncoding(), "data:image/svg+xml;base64," + svg.toBase64(),
              "DATA:Image/SVG+XML;charset=utf-8," + svg.toPercentEncoding(),
              "data:image/svg+xml;base64," + svg.toBase64().insert(20, "\n ") };
    const QList<QByteArray> holders = { "<img src=\"%1\">", "<img srcset=\"a.png 1x, %1 2x\">",
        "<div style=\"background-image: url('%1')\">x</div>",
        "<svg><image href=\"%1\" width=300 height=60></image></svg>",
        "<picture><source srcset=\"%1\"><img src=a.png></picture>", "<input type=image src=\"%1\">" };
    for (const QByteArray &url : urls) {
        const QByteArray body = url.mid(url.indexOf(',') + 1);
        for (const QByteArray &holder : holders) {
            const QByteArray html = QByteArray(holder).replace("%1", url);
            const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
            EXPECT_FALSE(stored.contains(body.left(40)) || stored.contains("IMGSEC4"))
                << html.toStdString() << "\nstored as " << stored.toStdString();
        }
    }
    const QByteArray image
        = "<img srcset=\"data:image/png;base64,iVBORw0KGgo= 1x\" title=\"metadata: keepme\">";
    EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(image)).toStdString(), image.toStdString());
}

// Every way a browser learns a framed document's encoding besides a <meta>
// (an XML declaration at the start of HTML or XML, a byte order mark, bytes
// it must guess from, NULs of UTF-16 told by nothing but their pattern): the
// document is read as UTF-8 only where the browser reads it so too, and is
// blanked whole elsewhere; in the pin itself a declaration says UTF-8.
TEST(PinsReadAsABrowserReads, AFramedDocumentOfUncertainEncodingIsBlankedWhole)
{
    const QByteArray field = "<input type=password value=ENCSEC1>";
    QByteArray wide;
    for (char c : QByteArray("<?xml version=\"1.0\" encoding=\"utf-16\"?>" + field))
        wide += QByteArray(1, c) + QByteArray(1, '\0');
    const QList<QByteArray> blanked = {
        "<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?>" + field,
        "<?XML version='1.0' encoding = 'Shift_JIS'?>" + field,
        "<?xml version=\"1.0\" encoding=utf-16?>" + field,
        "<?xml version=\"1.0\" encoding=\"utf-16" + field,
        "\xef\xbb\xbf<p>caf\xc3\xa9</p><?xml encoding=\"euc-jp\"?>" + field,
        "<p>caf\xe9</p>" + field,
        "<p>\x81\x40</p>" + field,
        wide,
        // Labels no browser knows, however near a real one.
        "<?xml version=\"1.0\" encoding=\"iso-8859-99\"?>" + field,
        "<meta charset=cp1259>" + field,
        "<meta http-equiv=Content-Type content=\"text/html; charset=windows-125\">" + field,
    };
    for (const QByteArray &body : blanked) {
        for (const QByteArray &url :
            { "data:text/html," + body.toPercentEncoding(), "data:text/html;base64," + body.toBase64() }) {
            const QByteArray html = "<iframe src=\"" + url + "\"></iframe>";
            const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
            EXPECT_TRUE(stored != html && !stored.contains(url.mid(url.indexOf(',') + 1, 30))
                && !stored.contains("ENCSEC1"))
                << html.toStdString() << "\nstored as " << stored.toStdString();
        }
    }

    // Read with certainty, and kept: ASCII, UTF-8 told by the address or by
    // a byte order mark, a declaration of UTF-8.
    const QList<QByteArray> kept = {
        "data:text/html,"
            + QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><p>keepme</p>").toPercentEncoding(),
        "data:text/html;charset=utf-8," + QByteArray("<p>caf\xc3\xa9 keepme</p>").toPercentEncoding(),
        "data:text/html," + QByteArray("\xef\xbb\xbf<p>caf\xc3\xa9 keepme</p>").toPercentEncoding(),
        "data:text/html;charset=ISO-8859-15," + QByteArray("<p>caf\xe9 keepme</p>").toPercentEncoding(),
        "data:text/html;charset=x-cp1250,"
            + QByteArray("<?xml version=\"1.0\" encoding=\"latin2\"?><meta charset=windows-1250><p>keepme</p>")
                  .toPercentEncoding(),
    };
    for (const QByteArray &url : kept) {
        const QByteArray html = "<iframe src=\"" + url + "\"></iframe>";
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
    }

    // The pin itself says UTF-8 wherever it declared another encoding.
    const QString pin = SecretInputRedactor::redact(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-2022-jp\"?><p>keepme</p>"));
    EXPECT_EQ(pin.toStdString(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><p>keepme</p>");
}

// A style sheet the redaction does not read (a link's, an import's) may draw
// any field as discs: every field's value and text in that document is
// blanked, and only there; what is no field, or a document with no such
// sheet, keeps its text.
TEST(PinsReadAsABrowserReads, AFieldUnderASheetNotReadKeepsNoValue)
{
    const QList<QByteArray> secret = {
        "<link rel=stylesheet href=\"https://example.org/a.css\"><input value=SHSEC>",
        "<input value=SHSEC><LINK REL=\"Alternate StyleSheet\" HREF=\"data:,x\">",
        "<style>@IMPORT url(a.css);</style><textarea>SHSEC</textarea>",
        "<style>@\\69mport 'a.css';</style><select><option>SHSEC</option></select>",
        "<link rel=stylesheet href=a.css><div contenteditable><b>SHSEC</b></div>",
        "<iframe srcdoc=\"<link rel=stylesheet href=a.css><input value=SHSEC>\"></iframe>",
        "<link rel=stylesheet href=a.css><script>x=1</script><!-- <input value=SHSEC> -->",
        // A sheet split by elements (in SVG or MathML, where markup inside parses).
        "<svg><style>p{color:red}<desc>x</desc></style></svg><input value=SHSEC>",
        "<math><style>p{}<mi/></style></math><textarea>SHSEC</textarea>" };
    for (const QByteArray &html : secret) {
        const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
        EXPECT_FALSE(stored.contains("SHSEC")) << html.toStdString() << "\nstored as " << stored.toStdString();
    }
    const QList<QByteArray> kept = { "<link rel=stylesheet href=a.css><p>keepme</p>",
        "<link rel=icon href=a.png><input value=keepme>", "<style>p{color:red}</style><textarea>keepme</textarea>",
        "<svg><style><![CDATA[p{color:red}]]></style></svg><input value=keepme>",
        "<iframe srcdoc=\"<link rel=stylesheet href=a.css>\"></iframe><input value=keepme>" };
    for (const QByteArray &html : kept)
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
}

// Engines part on a `data:` URL's parameters: the companion's engine takes
// "base64" wherever it stands among them, in any case and with blanks, a
// current one only when it ends them. A body behind any spelling but one
// "charset=" and a final ";base64" is base64 to one and text to the other,
// so the whole address is blanked, in every place that makes a document or
// draws one; an inert type (an image) is kept however it is spelled.
TEST(PinsReadAsABrowserReads, ADataUrlWhoseParametersEnginesReadApartIsBlankedWhole)
{
    const QByteArray field = "<input type=password value=PARSEC1>";
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg'><foreignObject width='300' height='60'>"
                           "<div xmlns='http://www.w3.org/1999/xhtml'>"
        + field.left(field.size() - 1) + "/></div></foreignObject></svg>";
    const QList<QByteArray> parameterSpellings
        = { ";base64;charset=utf-8", ";BASE64;x=y", ";charset;base64;q", "; base64 ;",
              ";BaSe64; charset=utf-8", ";base64=1", ";base64;base64", ";charset=utf-8;charset=utf-16;base64",
              ";charset = utf-8;base64", ";x=y;base64", ";;base64", ";charset=utf-8;", ";name=a.html" };
    const QList<QPair<QByteArray, QByteArray>> types = { { "text/html", field },
        { "application/xhtml+xml",
            "<html xmlns='http://www.w3.org/1999/xhtml'><body>" + field.left(field.size() - 1)
                + "/></body></html>" },
        { "image/svg+xml", svg } };
    // Each holder with %URL% for the address, as the page writes it.
    const QList<QByteArray> holders = { "<iframe src=\"%URL%\"></iframe>", "<object data=\"%URL%\"></object>",
        "<embed src=\"%URL%\">", "<iframe srcdoc=\"<iframe src='%URL%'></iframe>\"></iframe>",
        "<iframe srcdoc=\"<meta http-equiv=refresh content='0;url=%URL%'>\"></iframe>",
        "<iframe src=\"data:text/html,%3Ciframe%20src%3D%22%URLPCT%%22%3E%3C%2Fiframe%3E\"></iframe>",
        "<img srcset=\"%URL% 1x\">" };
    for (const QByteArray &parameters : parameterSpellings) {
        for (const auto &[type, markup] : types) {
            // Read as base64 and as text alike, the body is one document or the other.
            for (const QByteArray &body : { markup.toBase64(), markup.toPercentEncoding() }) {
                const QByteArray url = "data:" + type + parameters + "," + body;
                for (const QByteArray &holder : holders) {
                    const QByteArray html = QByteArray(holder)
                                                .replace("%URLPCT%", url.toPercentEncoding())
                                                .replace("%URL%", url);
                    const QByteArray stored = SecretInputRedactor::redact(QString::fromUtf8(html)).toUtf8();
                    EXPECT_FALSE(stored.contains(body.left(24))
                        || stored.contains(body.toPercentEncoding().left(24)) || stored.contains("PARSEC1"))
                        << html.toStdString() << "\nstored as " << stored.toStdString();
                }
            }
        }
    }

    // The spellings every engine reads alike are read, and what holds no
    // secret is kept; so is an image however its parameters are spelled.
    const QByteArray plain = "<p>keepme</p>";
    const QList<QByteArray> kept = { "data:text/html;base64," + plain.toBase64(),
        "data:text/html;charset=utf-8;base64," + plain.toBase64(),
        "data:text/html; Charset=UTF-8 ; BASE64 ," + plain.toBase64(),
        "data:text/html;charset=utf-8," + plain.toPercentEncoding(),
        "data:text/html," + plain.toPercentEncoding(),
        "data:image/png;base64;name=a.png,iVBORw0KGgo=", "data:image/gif;x=y,GIF89a" };
    for (const QByteArray &url : kept) {
        const QByteArray html = "<iframe src=\"" + url + "\"></iframe>";
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(html)).toStdString(), html.toStdString());
    }
}
