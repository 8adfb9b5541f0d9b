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
// is, rewritten and quoted anew when a secret is blanked inside it; a comment
// or other raw text (but a script's) where it stands. An <input> cut off before its
// ">" (text capped mid-tag) is treated as secret: its type may have been cut
// away. Every address a browser turns into a document is read as that
// document: a `data:` URL in any attribute, and every reading of a
// `<meta http-equiv=refresh>` target, decoded and read as HTML when it is
// HTML, kept when its type never makes a document (an image other than SVG,
// plain text...), and replaced whole when it is of any other type (XML,
// sniffed, unknown) and holds markup. What no reading can tell is replaced
// whole: a script's body, an event handler, a `javascript:` URL other than
// the shapes that give nothing, a script's `data:` source, and a document
// inside the pin that declares a charset other than UTF-8 or a single-byte
// one, or holds an escape byte. The pin itself is written as UTF-8: its own
// such declarations say UTF-8 instead, its escape bytes become U+FFFD and
// an <input> whose tag held one is read as secret.
// A field a style sheet may draw as discs is secret: in a document whose
// <style> or linked or imported sheet declares a text-security other than
// none (or loads a sheet from an address not read here), every input and
// text area is, whichever elements the rules match; a style attribute that
// declares one makes its element and everything inside it secret.
// Only the spans that hold a secret change; the rest stays as written.
namespace SecretInputRedactor {

QString redact(const QString &html);

// The same answer without the quick check that skips text with no markup;
// the differential fuzzer holds the two to each other.
QString redactByParser(const QString &html);

} // namespace SecretInputRedactor
