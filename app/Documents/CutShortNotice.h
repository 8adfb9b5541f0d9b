#pragma once

#include "Library/Session.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A capture the disk cut short leaves documents that look whole. Whoever reads
// them alone (an agent given request.md, a person given an export) must learn
// it from the documents themselves: every document built from such a session
// says so near its top, Markdown in a sentence, JSON in a field.
namespace CutShortNotice {

// The reason meta.json in `folder` gives ("diskFull"), else nothing. Only the
// full disk is written into documents: a capture that Tandrel's end cut off
// never had its documents built.
std::optional<QString> reason(const QString &folder);
inline std::optional<QString> reason(const Session &session)
{
    return reason(session.folder);
}

// The sentence Markdown documents carry: a quoted line, so every reader shows it apart.
QString sentence();

// True when `markdown` already states the cut: one of its blocks of prose
// (paragraph, heading or table cell, in a quote or a list or not, anywhere in
// the document) holds the words "This capture was cut short", whatever the
// Markdown emphasis, case, line breaks or text around them. Code does not
// count, nor front matter, an image's text or struck-out text: a reader does
// not take them as said. Nor does anything from the first raw HTML on (a block
// of it or a tag in a paragraph): a container opened there and closed further
// down may hide every block between, blank lines or not. The notice added here
// goes above any HTML, so saving again finds it. A sentence reworded past those words is not
// recognised either: the notice is then added again, as a second notice is
// better than none.
bool states(const QString &markdown);

// `markdown` with the sentence below its first line when that is a heading
// holding no HTML (else at the top, below front matter); unchanged when the capture was not cut short or the
// document states the cut already (a hand-edited request.md saved again).
QString markdown(const QString &folder, const QString &markdown);
inline QString markdown(const Session &session, const QString &text)
{
    return markdown(session.folder, text);
}

// True when `markdown` holds raw HTML anywhere, front matter included (a
// reader without front matter reads it as Markdown): a reader that shows HTML
// (a browser, many Markdown viewers) may then not show the notice, since a
// style sheet or a container reaches any block however it is placed. The
// document is the person's, so it is kept as written and the person is told.
bool mayBeHiddenByHtml(const QString &markdown);

// The same for a file's bytes, given back as they are when nothing is added;
// when the notice is added the other bytes stay as they were, even those that
// are not UTF-8.
QByteArray markdown(const Session &session, const QByteArray &bytes);

// The JSON field's name and how an object carries it: "cutShort", as meta.json
// spells it, so one name means the same in every file of the session.
inline constexpr auto jsonKey = "cutShort";
QJsonObject json(const Session &session, QJsonObject object);

} // namespace CutShortNotice
