#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tandrel::test {

// What a page made by a Markdown reader shows, read from its HTML.
struct RenderedHtml
{
    struct Link
    {
        QString href;
        QString text;
    };

    // Its tags in order ("p", "/p", "a href=…", "img src=…", "!--" for a
    // comment), with the links that show their own target left out.
    QStringList elements;
    // Its text, references decoded and every run of white space one blank.
    QString text;
    QList<Link> links;

    static RenderedHtml read(const QString &html);
    // Whether a link opens what it shows: its target is its text, or its
    // text after "mailto:" or "http://", percent-escapes aside.
    static bool linksToItself(const Link &link);
    // Text with every run of white space one blank, none at either end.
    static QString simplified(const QString &text);
};

} // namespace tandrel::test
