#pragma once

#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"

#include <QFileInfo>
#include <QString>

#include <optional>

// The library.json rule the prompt library and the skill vault share. `Index`
// is a PromptLibrary or a SkillLibrary (`empty()`, `fromJson`).
namespace LibraryIndexFile {

// The decoded index; none when the file is missing, unreadable or undecodable.
template <typename Index> std::optional<Index> decode(const QString &path)
{
    const auto bytes = RecordFile::read(path);
    if (!bytes)
        return std::nullopt;
    const auto object = TandrelJson::decodeObject(*bytes);
    if (!object)
        return std::nullopt;
    return Index::fromJson(*object);
}

// The index a write starts from: empty when there is none yet, and the
// store's unreadableIndex error when one exists that cannot be decoded, so a
// write never replaces it with the little that one operation knows.
template <typename Index, typename Unreadable> Index forWrite(const QString &path, Unreadable unreadable)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Index::empty();
    auto index = decode<Index>(path);
    if (!index)
        throw unreadable(path);
    return *index;
}

} // namespace LibraryIndexFile
