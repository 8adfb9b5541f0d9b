#pragma once

#include "Documents/SOPDocument.h"
#include "Library/Session.h"

#include <QString>
#include <QStringList>

#include <optional>

// Drafting, storing, loading and rendering the SOP of a session: sop.json
// (the document) and sop.md (its Markdown) in the session folder.
namespace SOPDocBuilder {

// The first document of an SOP capture, saved as sop.json and sop.md; when
// sop.json already exists it is loaded instead and only sop.md is brought up
// to date. Raises the save's error, or the read/decode error of sop.json.
SOPDocument makeInitialDraft(const Session &session);

// Writes sop.json then sop.md (each atomically) and returns the saved copy:
// schema 1, the session's id, updatedAt now, screenshot paths validated.
// Raises JsonEncodingError or FileError.
SOPDocument save(const SOPDocument &document, const Session &session);
// Reads and strictly decodes sop.json; invalid screenshot paths come back absent.
// Raises FileError or DocumentDecodingError.
SOPDocument load(const Session &session);
// Renders the validated copy and rewrites sop.md only when its text differs.
// Raises FileError when that write fails.
QString regenerateMarkdown(const SOPDocument &document, const Session &session);

// The normalised session-relative form of candidate when it names a decodable
// image inside the session folder; absent otherwise. Never touches anything
// outside the folder.
std::optional<QString> validScreenshotPath(const Session &session, const std::optional<QString> &candidate);
// Absolute path of the step's focused screenshot, else of its original one.
std::optional<QString> resolvedScreenshotURL(const SOPStep &step, const Session &session);

QString renderMarkdownUnchecked(const SOPDocument &document);
std::optional<QString> preferredScreenshot(const SOPStep &step);
// Whole minutes and seconds, "62:05"; negative times give "0:00".
QString formatTimecode(double seconds);
void appendList(const QString &title, const QStringList &items, QString &markdown);

} // namespace SOPDocBuilder
