#pragma once

#include <QString>

// Console lines of a page that has held a secret field keep none of their
// text: a page may log a value in any form (split, encoded, changed in
// case, reversed), which no search for the value finds. Once any document
// tells of such a field, or tells something unreadable, every later line
// is redacted whole; its level, source and line number stay.
class ConsoleSecretRedactor
{
public:
    // `told`: the page script's JSON, {document, secret, reported}. True
    // when the document has reported on all it loaded: its lines before
    // then are held, and redacted if it never does.
    bool learn(const QString &told);
    QString redacted(const QString &text) const;
    static QString redactedWhole(const QString &text);

private:
    bool m_secretSeen = false;
};
