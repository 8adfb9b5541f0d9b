#pragma once

#include "Browser/BrowserPin.h"

#include <QMap>
#include <QString>

#include <optional>

// Scrubs page text before it is stored: blanks the values of password, one-time
// code and card inputs in HTML (SecretInputRedactor), masks e-mail addresses,
// card-like digit runs, credential assignments, credentials in addresses,
// authorization and cookie values and well-known API key shapes; strips query and
// fragment from addresses; caps each field's length in characters (grapheme clusters).
namespace BrowserArtifactRedactor {

std::optional<QString> sanitizeText(const std::optional<QString> &text, int limit);
std::optional<QString> sanitizeURL(const std::optional<QString> &url);
BrowserPin sanitize(const BrowserPin &pin, const QString &jsonPath);
QMap<QString, QString> sanitizeStyles(const QMap<QString, QString> &styles);

// A pin's visible text, read from its markup once redacted (`redactedHtml`,
// as sanitizeText left it) and never from the page: the text a browser would
// show of it, with what the redaction blanked blank here too, scrubbed and
// capped like any page text. No markup: no text.
std::optional<QString> visibleTextOf(const std::optional<QString> &redactedHtml, int limit);

// The first `limit` grapheme clusters of text.
QString truncateToCharacters(const QString &text, int limit);

} // namespace BrowserArtifactRedactor
