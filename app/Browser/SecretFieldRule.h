#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// What makes a page's field secret, the one list that both the redaction of
// stored page HTML and the blur of pages during a capture read: an <input>
// whose type is password, or any field (an input, a text area, a select, an
// editable element) whose autocomplete names a password, a one-time code or
// a card's number, code or expiry. Values are compared as a browser's
// attribute selectors compare them: as lists of words separated by ASCII
// blanks, ignoring ASCII letter case.
namespace SecretFieldRule {

// The type words and autocomplete words that make a field secret.
const QStringList &secretTypes();
const QStringList &secretAutocompleteTokens();

bool isSecretType(QStringView typeValue);
bool isSecretAutocomplete(QStringView autocompleteValue);

// Whether an element (its local name in lower case, and the values of its
// type and autocomplete attributes, empty when it has none) holds a secret:
// an input's value, or the text of any other element (a text area, a
// select's options, an editable element and all its content).
bool holdsSecret(QStringView localName, QStringView typeValue, QStringView autocompleteValue);

// Whether a style attribute draws the element's text as discs, as a password
// field's: a `-webkit-text-security` of any value but none. A declaration
// that cannot be read with certainty (a backslash escape anywhere) counts.
bool isSecretStyle(QStringView styleValue);

// The same rule as a CSS selector list, for the page script's blur (which
// blurs every style attribute that names text-security, and reads the
// style sheets' own).
QString cssSelector();

} // namespace SecretFieldRule
