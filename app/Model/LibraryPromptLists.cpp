#include "Model/LibraryPromptLists.h"

#include "Library/PromptStore.h"
#include "Model/LibraryListOrder.h"

LibraryPromptLists LibraryPromptLists::read()
{
    const PromptLibrary index = PromptStore::loadLibrary();
    LibraryPromptLists lists;
    lists.prompts = LibraryListOrder::newestFirst(PromptStore::listPrompts());
    lists.collections = LibraryListOrder::sortedNames(index.collections);
    lists.tags = LibraryListOrder::sortedNames(index.allTags());
    return lists;
}
