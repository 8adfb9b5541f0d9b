#pragma once

#include <QString>

// Puts a verified download in place of the AppImage in one rename, so the file
// at `target` is always either the old or the new build, never a mix.
namespace AppImageReplacer {

// A temporary path beside `target` (same file system, so the rename is atomic).
QString stagingTemplate(const QString &target);

// Gives `staged` the target's permissions (at least user-executable), flushes
// it to disk and renames it over `target`. False with `error` set on failure;
// the old file is then untouched.
bool replace(const QString &staged, const QString &target, QString *error);

} // namespace AppImageReplacer
