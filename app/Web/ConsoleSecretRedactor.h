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
    // `told`: the page script's JSON, {document, secret}.
    void learn(const QString &told);
    QString redacted(const QString &text) const;

private:
    bool m_secretSeen = false;
};
