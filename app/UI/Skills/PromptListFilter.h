#pragma once

#include "Library/Prompt.h"
#include "UI/Skills/PromptScope.h"

#include <QList>
#include <QString>

class LibraryModel;

// The prompts the prompt list shows: the scope's prompts in the library's
// order, kept by the query (trimmed, lower-cased) when it matches the name,
// description, body, a tag or the collection; never the slug.
namespace PromptListFilter {

QList<Prompt> scopePrompts(const LibraryModel &library, const PromptScope &scope);
QList<Prompt> apply(const QString &query, const QList<Prompt> &prompts);
QList<Prompt> filteredPrompts(const LibraryModel &library, const PromptScope &scope, const QString &query);

} // namespace PromptListFilter
