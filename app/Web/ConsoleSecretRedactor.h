#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Keeps the values of the fields each document of the page reads as secret
// (as it last told them) and takes them out of console lines before they
// are recorded, whoever logged the line. A document that had more secret
// values than it tells makes every line redacted whole.
class ConsoleSecretRedactor
{
public:
    // `told`: the page script's JSON, {document, values, overflow}; what the
    // document told before is replaced. Anything unreadable counts as overflow.
    void learn(const QString &told);
    QString redacted(const QString &text) const;

    static constexpr qsizetype kShortestValue = 3;

private:
    static constexpr qsizetype kDocumentsKept = 64;
    QHash<QString, QStringList> m_values;
    QStringList m_documents; // oldest first
    bool m_overflow = false;
};
