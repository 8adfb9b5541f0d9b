#pragma once

#include <QString>

// Blanks what a page's HTML says a secret field holds: the value attribute of
// every <input> that SecretFieldRule names secret becomes "[REDACTED]". Every
// path that stores page HTML (in-app pins, the browser companion's pins)
// passes through this one function.
//
// The HTML is read by an HTML5 parser (gumbo), as a browser reads it:
// character references decoded, attributes in any case, quoting and order.
// Beyond what a browser keeps, every repeated attribute counts (another reader
// of the stored text may take the last one), and HTML inside HTML is read too:
// a `srcdoc` (or any attribute whose value holds markup) as the document it
// is, rewritten and quoted anew when a secret is blanked inside it; a script,
// a comment or other raw text where it stands. An <input> cut off before its
// ">" (text capped mid-tag) is treated as secret: its type may have been cut
// away. Every address a browser turns into a document is read as that
// document: a `data:` URL of any type in any attribute, and the target of a
// `<meta http-equiv=refresh>`, decoded and read as HTML; an XML one (XHTML,
// SVG), whose entities and namespaces an HTML reading does not know, and a
// `javascript:` URL (its string result is the document) other than the shapes
// that give none, are replaced whole. Only the spans that hold a secret
// change; the rest stays as written.
namespace SecretInputRedactor {

QString redact(const QString &html);

// The same answer without the quick check that skips text with no markup;
// the differential fuzzer holds the two to each other.
QString redactByParser(const QString &html);

} // namespace SecretInputRedactor
