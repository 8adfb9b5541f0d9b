#pragma once

#include <QString>

// Blanks what a page's HTML says a secret field holds: the value attribute of
// every <input> whose type is password or whose autocomplete names a password,
// a one-time code or a card number or code becomes "[REDACTED]". Every path
// that stores page HTML (in-app pins, the browser companion's pins) passes
// through this one function.
//
// Tags are read the way a browser's tokenizer reads them: attributes in any
// order and case, quoted with " or ', or unquoted, separated by blanks or "/",
// character references in type and autocomplete. An <input> cut off before
// its ">" (text capped mid-tag) is treated as secret: its type may have been
// cut away.
namespace SecretInputRedactor {

QString redact(const QString &html);

} // namespace SecretInputRedactor
