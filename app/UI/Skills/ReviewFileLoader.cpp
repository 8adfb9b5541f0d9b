#include "UI/Skills/ReviewFileLoader.h"

#include "Core/PackageFileReader.h"
#include "Skills/SkillReviewBrowser.h"
#include "UI/Skills/ReviewWorker.h"
#include "UI/Skills/SkillReviewStore.h"

#include <QDir>
#include <QFileInfo>

namespace ReviewFileLoader {

namespace {

const QString outsideQuarantine = QStringLiteral("The package folder is not inside the quarantine folder.");

} // namespace

std::optional<QString> reviewablePackage(const QString &packagePath, const QString &quarantineRoot)
{
    const QFileInfo package(packagePath);
    if (packagePath.isEmpty() || !package.isAbsolute() || !package.isDir())
        return std::nullopt;
    const QString root = QFileInfo(quarantineRoot).canonicalFilePath();
    const QString resolved = package.canonicalFilePath();
    if (root.isEmpty() || resolved.isEmpty() || !resolved.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return resolved;
}

void loadFileTree(
    ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package)
{
    state.fileEntries.clear();
    state.fileTree.clear();
    state.fileError.reset();
    if (!package)
        return;
    try {
        state.fileEntries = store.listFiles(*package);
        state.fileTree = store.buildFileTree(state.fileEntries);
    } catch (...) {
        state.fileEntries.clear();
        state.fileTree.clear();
        state.fileError = ReviewWorker::currentErrorDescription();
    }
}

void selectDefaultFile(ReviewDetailState &state, const SkillReviewStore &store,
    const ExternalSkillReview &review, const std::optional<QString> &package)
{
    if (!state.selectedRelativePath) {
        if (review.overview && review.overview->primaryDocPath) {
            state.selectedRelativePath = review.overview->primaryDocPath;
        } else {
            for (const ReviewFileEntry &entry : state.fileEntries) {
                if (!entry.isDirectory) {
                    state.selectedRelativePath = entry.relativePath;
                    break;
                }
            }
        }
    }
    loadSelectedFile(state, store, package);
}

std::optional<ReviewFileEntry> selectedEntry(const ReviewDetailState &state)
{
    if (!state.selectedRelativePath)
        return std::nullopt;
    for (const ReviewFileEntry &entry : state.fileEntries) {
        if (entry.relativePath == *state.selectedRelativePath)
            return entry;
    }
    return std::nullopt;
}

void loadSelectedFile(
    ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package)
{
    const std::optional<ReviewFileEntry> entry = selectedEntry(state);
    if (!state.selectedRelativePath || (entry && entry->isDirectory)) {
        state.fileDraft.clear();
        state.fileError.reset();
        return;
    }
    state.fileDraft.clear();
    state.fileLanguage = SkillFileLanguage::plainText;
    if (!package) {
        state.fileError = outsideQuarantine;
        return;
    }
    try {
        const QString normalized = store.normalizeRelativePath(*state.selectedRelativePath);
        const QString resolved = store.fileURL(*package, normalized);
        PackageFileReader::Contents contents;
        // A finding in an archive's member names "<archive>!/<member>": shown from the archive.
        const std::optional<QByteArray> member = QFileInfo::exists(resolved)
            ? std::nullopt
            : SkillReviewBrowser::readArchiveMember(*package, normalized);
        if (member && member->size() <= PackageFileReader::maxTextBytes)
            contents.bytes = *member;
        else if (member)
            contents.kind = PackageFileReader::Contents::Kind::tooLarge;
        else
            contents = PackageFileReader::read(resolved);
        if (contents.kind != PackageFileReader::Contents::Kind::read
            || !PackageFileReader::isText(contents.bytes)) {
            state.fileError = store.unsupportedTextFileDescription(normalized);
            return;
        }
        state.fileDraft = QString::fromUtf8(contents.bytes);
        state.fileLanguage = SkillFileLanguages::infer(QFileInfo(resolved).fileName());
        state.fileError.reset();
    } catch (...) {
        state.fileError = ReviewWorker::currentErrorDescription();
    }
}

std::optional<QString> resolvedSelection(
    const ReviewDetailState &state, const SkillReviewStore &store, const std::optional<QString> &package)
{
    if (!state.selectedRelativePath || !package)
        return std::nullopt;
    try {
        return store.fileURL(*package, *state.selectedRelativePath);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace ReviewFileLoader
