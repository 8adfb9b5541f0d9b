#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the metadata block of the skill and prompt editors shows of a draft.
struct EntryFields
{
    QString slug;
    QString name;
    QString description;
    std::optional<QString> collection;
    QStringList tags;
    bool isFavourite = false;

    template <typename Metadata> static EntryFields of(const Metadata &metadata)
    {
        return { metadata.slug, metadata.name, metadata.description, metadata.collection, metadata.tags,
            metadata.isFavourite };
    }
};
