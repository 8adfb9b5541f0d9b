#include "UI/Skills/PromptListFilter.h"

#include "Model/LibraryModel.h"

namespace PromptListFilter {

namespace {

bool matches(const Prompt &prompt, const QString &needle)
{
    const PromptMetadata &metadata = prompt.metadata;
    if (metadata.name.toLower().contains(needle) || metadata.description.toLower().contains(needle)
        || prompt.body.toLower().contains(needle))
        return true;
    for (const QString &tag : metadata.tags) {
        if (tag.toLower().contains(needle))
            return true;
    }
    return metadata.collection && metadata.collection->toLower().contains(needle);
}

} // namespace

QList<Prompt> scopePrompts(const LibraryModel &library, const PromptScope &scope)
{
    switch (scope.kind()) {
    case PromptScope::Case::all:
        return library.prompts();
    case PromptScope::Case::favourites:
        return library.favouritePrompts();
    case PromptScope::Case::collection:
        return library.promptsInCollection(scope.name());
    case PromptScope::Case::tag:
        return library.promptsWithTag(scope.name());
    }
    return {};
}

QList<Prompt> apply(const QString &query, const QList<Prompt> &prompts)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return prompts;
    QList<Prompt> kept;
    for (const Prompt &prompt : prompts) {
        if (matches(prompt, needle))
            kept.append(prompt);
    }
    return kept;
}

QList<Prompt> filteredPrompts(const LibraryModel &library, const PromptScope &scope, const QString &query)
{
    return apply(query, scopePrompts(library, scope));
}

} // namespace PromptListFilter
