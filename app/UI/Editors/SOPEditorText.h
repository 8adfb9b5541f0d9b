#pragma once

#include "Documents/SOPStep.h"
#include "Documents/SOPStepSourceKind.h"
#include "Documents/SOPStepType.h"

#include "Library/Session.h"

#include <QImage>
#include <QPixmap>
#include <QString>

#include <optional>

// Texts the SOP editor's screens share: the blank rule, timecodes and the
// names and symbols of step types and sources.
namespace SOPEditorText {

// Trimmed of white space and line breaks at both ends; absent when nothing is left.
std::optional<QString> nonEmpty(const QString &text);
std::optional<QString> nonEmpty(const std::optional<QString> &text);

// "m:ss" after rounding to the nearest second (halves away from zero);
// minutes keep counting past 59, negative times give "0:00". Times that are
// not finite or too large for whole seconds are clamped, never undefined.
QString formatSOPTimecode(double seconds);

// "Action", "Tip", "Warning".
QString typeName(SOPStepType type);
// "checklist", "lightbulb", "exclamationmark.triangle".
QString typeSymbol(SOPStepType type);
// "Desktop click", "Browser capture", "Text entry", "Manual".
QString sourceLabel(SOPStepSourceKind kind);

// The step's focused screenshot, else its full one, scaled to fit `maxHeight`;
// a null pixmap when neither is a valid image of the session.
QPixmap screenshot(const SOPStep &step, const Session &session, int maxHeight);
// The same picture at full size, for a view that scales it to its pane; null when there is none.
QImage screenshotImage(const SOPStep &step, const Session &session);

} // namespace SOPEditorText
