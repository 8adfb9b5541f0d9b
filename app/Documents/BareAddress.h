#pragma once

#include <QList>
#include <QString>

// An address in running text that Markdown readers link by themselves
// (GitHub's extended autolinks, markdown-it's linkify): a web address with
// its http, https or ftp scheme, one starting "www.", or an e-mail address,
// "mailto:" included. Its extent follows GitHub's rules: it ends at a blank
// or "<", without trailing punctuation or an unbalanced ")".
struct BareAddress
{
    qsizetype start = 0;
    qsizetype length = 0;
    // What the address opens: its own text, after "http://" for a bare
    // "www." address and "mailto:" for a bare e-mail address.
    QString target;

    bool operator==(const BareAddress &) const = default;

    // Every address in a line, in order, none overlapping.
    static QList<BareAddress> findAll(const QString &line);
};
