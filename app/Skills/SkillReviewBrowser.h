#pragma once

#include "Skills/ReviewFileEntry.h"
#include "Skills/ReviewFileNode.h"
#include "Skills/ReviewRepoOverview.h"

#include <QList>
#include <QString>

#include <optional>

// Read-only browsing of a quarantined package: its files, their tree, paths
// that provably stay inside it, and a readable summary. Never writes.
namespace SkillReviewBrowser {

// Every file and folder below the package (hidden ones too, ".git" left out),
// folders first, then by path ignoring case. Links are listed as what they
// are and never followed. A missing package gives an empty list.
QList<ReviewFileEntry> listFiles(const QString &package);

// The sorted children of parent (the package root when absent): folders, then
// folders/files holding a SKILL.md, then by name ignoring case.
QList<ReviewFileNode> buildFileTree(
    const QList<ReviewFileEntry> &entries, const std::optional<QString> &parent = std::nullopt);

// Trimmed, doubled and trailing slashes dropped. Raises
// SkillReviewBrowserError::invalidRelativePath for "", an absolute path, NUL,
// or a "." or ".." component.
QString normalizeRelativePath(const QString &relativePath);

// The path of relativePath inside package with links resolved; raises
// pathEscapesPackage when that leads outside the package. Existence is not checked.
QString fileURL(const QString &package, const QString &relativePath);

// The text of a package file for the read-only viewer; raises the path errors
// above, or unsupportedTextFile when it is not a regular UTF-8 text file of at
// most 1,000,000 bytes.
QString readTextFile(const QString &package, const QString &relativePath);

// The bytes of an archive member a finding names ("<archive>!/<member>", an
// archive inside an archive joined the same way), read in memory as the scan
// read it; nullopt when relativePath names no member or it cannot be read.
std::optional<QByteArray> readArchiveMember(const QString &package, const QString &relativePath);

// The readable summary of the package stored with its review.
ReviewRepoOverview buildOverview(const QString &package);

} // namespace SkillReviewBrowser
